// The automation harness: script parsing, a run driven by the director's frames (taps through the
// touch path, typed text, keys and pads, dumps), failures and time-outs, and a run of the engine
// sample binary itself.
#include <rapidjson/document.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "2d/Scene.h"
#include "UiFixture.h"
#include "automation/AutomationOptions.h"
#include "automation/Script.h"
#include "automation/ScriptRunner.h"
#include "automation/TreeDump.h"
#include "base/Controller.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "ui/UI.h"

using namespace engine;
using namespace engine::ui;
using engine::automation::Command;
using engine::automation::Script;
using engine::automation::ScriptRunner;

namespace {

// Reads in binary so that the bytes come back unchanged. A file that is missing or cannot be
// opened gives an empty string instead of an error, so callers notice it through their own check:
// a JSON parse error, or a size that is too small.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Searches depth first, testing a node before its children, and returns the first match or null.
// The pointer leads into the caller's document, so it is good only while that document lives and
// is not changed.
const rapidjson::Value* findNode(const rapidjson::Value& node, const std::string& name) {
    if (!node.IsObject()) return nullptr;
    // HasMember has to come before operator[], since rapidjson asserts on a member that is not
    // there. A node with no name, or with a name that is not a string, is not an end: its children
    // are still searched.
    if (node.HasMember("name") && node["name"].IsString() && name == node["name"].GetString()) return &node;
    if (!node.HasMember("children") || !node["children"].IsArray()) return nullptr;
    for (const auto& child : node["children"].GetArray())
        if (const rapidjson::Value* found = findNode(child, name)) return found;
    return nullptr;
}

TEST(ScriptTest, ParsesEveryCommand) {
    Script script;
    std::string error;
    ASSERT_TRUE(script.parse("# comment\n\nwait 0.5\nuntil button_ok\nuntil button_ok 3\nscene CArenaMainScene\n"
                             "key 35\nkeydown 6\nkeyup 6\npad 1004\npad 1005 2\npaddown 1010 1\npadup 1010 1\n"
                             "axis 1000 -0.5 1\ntap button_ok  # trailing comment\ntext hello world\n"
                             "text \"  padded \\\"q\\\"\"\nshot out/a.png\ndump out/a.json\nquit\n",
                             error))
        << error;
    using K = Command::Kind;
    const auto& c = script.commands();
    // The script has 20 lines, but the comment and the blank line yield no command. The count is
    // an ASSERT because the checks below index up to c[17].
    ASSERT_EQ(c.size(), 18u);
    EXPECT_EQ(c[0].kind, K::WAIT);
    EXPECT_DOUBLE_EQ(c[0].seconds, 0.5);
    EXPECT_EQ(c[1].kind, K::UNTIL);
    // An `until` without a number gets the default time-out; the next command is the same step
    // with its own 3 seconds.
    EXPECT_DOUBLE_EQ(c[1].seconds, Script::kDefaultTimeout);
    EXPECT_DOUBLE_EQ(c[2].seconds, 3);
    EXPECT_EQ(c[3].name, "CArenaMainScene");
    EXPECT_EQ(c[4].code, 35);
    EXPECT_EQ(c[8].device, 2);
    EXPECT_EQ(c[11].kind, K::AXIS);
    EXPECT_FLOAT_EQ(c[11].value, -0.5f);
    EXPECT_EQ(c[12].name, "button_ok");
    EXPECT_EQ(c[13].name, "hello world");
    // Quotes keep the leading spaces that belong to the text. The outer pair is dropped and each
    // \" inside becomes a plain quote.
    EXPECT_EQ(c[14].name, "  padded \"q\"");
    EXPECT_EQ(c[15].name, "out/a.png");
    EXPECT_EQ(c[17].kind, K::QUIT);
    EXPECT_EQ(c[13].line, 16);
}

TEST(ScriptTest, VirtualPadStepsTakeSdlsNamesOrNumbers) {
    // Each row gives one script line and the fields it must parse into. A name and a number end up
    // in the same `code` field: `dpright` becomes 14, while a written 12 stays 12. `slot` is
    // compared with the command's `device`.
    struct Case {
        std::string line, sub, kind;
        int slot, code;
        float value;
    } cases[] = {
        {"vpad attach 0", "attach", "controller", 0, 0, 0},
        {"vpad attach 7 joystick", "attach", "joystick", 7, 0, 0},
        {"vpad button 1 a 1", "button", "", 1, 0, 1},
        {"vpad button 1 dpright 0", "button", "", 1, 14, 0},
        {"vpad button 2 12 1", "button", "", 2, 12, 1},
        {"vpad axis 0 lefty -32768", "axis", "", 0, 1, -32768},
        {"vpad axis 0 righttrigger 32767", "axis", "", 0, 5, 32767},
        {"vpad axis 3 2 100  # raw axis 2", "axis", "", 3, 2, 100},
        {"vpad detach 4", "detach", "", 4, 0, 0},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        ASSERT_TRUE(script.parse(c.line + "\n", error)) << c.line << ": " << error;
        const Command& cmd = script.commands().at(0);
        EXPECT_EQ(cmd.kind, Command::Kind::VPAD);
        EXPECT_EQ(cmd.name, c.sub) << c.line;
        // Rows with an empty kind leave the command's text unchecked. The first row shows that an
        // attach without a kind is filled in as "controller".
        if (!c.kind.empty()) {
            EXPECT_EQ(cmd.text, c.kind) << c.line;
        }
        EXPECT_EQ(cmd.device, c.slot) << c.line;
        EXPECT_EQ(cmd.code, c.code) << c.line;
        EXPECT_FLOAT_EQ(cmd.value, c.value) << c.line;
    }
    Script script;
    std::string error;
    // `await` follows the same rule as `until`: an optional number of seconds, else the default
    // time-out.
    ASSERT_TRUE(script.parse("await /tmp/go 30\nawait go\n", error)) << error;
    EXPECT_EQ(script.commands()[0].kind, Command::Kind::AWAIT);
    EXPECT_DOUBLE_EQ(script.commands()[0].seconds, 30);
    EXPECT_DOUBLE_EQ(script.commands()[1].seconds, Script::kDefaultTimeout);
}

TEST(ScriptTest, ShowingTakesANameAndTheRestOfTheLineAsText) {
    // The name ends at the first space and everything after it is text. A # is therefore kept in
    // "two words # kept", while the same sign after a `tap` or `vpad` step starts a comment.
    struct Case {
        std::string line, name, text;
    } cases[] = {
        {"showing label_a Comboist\n", "label_a", "Comboist"},
        {"showing label_a two words # kept\n", "label_a", "two words # kept"},
        {"showing label_a \"  spaced \\\"q\\\"\"\n", "label_a", "  spaced \"q\""},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        ASSERT_TRUE(script.parse(c.line, error)) << c.line << error;
        ASSERT_EQ(script.commands().size(), 1u);
        EXPECT_EQ(script.commands()[0].kind, Command::Kind::SHOWING);
        EXPECT_EQ(script.commands()[0].name, c.name);
        EXPECT_EQ(script.commands()[0].text, c.text) << c.line;
        EXPECT_DOUBLE_EQ(script.commands()[0].seconds, Script::kDefaultTimeout);
    }
}

TEST(ScriptTest, RefusesBadLines) {
    // `line` is the line the error must name. Several rows sit just past a limit that other tests
    // accept: slot 8 where 7 is valid, or axis value -32769 where -32768 is valid.
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"jump 3\n", 1},        {"wait\n", 1},          {"wait -1\n", 1},      {"wait x\n", 1},
        {"until\n", 1},         {"until a b\n", 1},     {"shown\n", 1},       {"shown a 2 3\n", 1},
        {"shown a x\n", 1},     {"hidden\n", 1},      {"hidden a b\n", 1},
        {"showing\n", 1},     {"showing a\n", 1},    {"showing a \"open\n", 1},     {"key\n", 1},          {"key abc\n", 1},
        {"pad 1004 x\n", 1},    {"axis 1000\n", 1},     {"axis 1000 2\n", 1},  {"tap\n", 1},
        {"text\n", 1},          {"text \"open\n", 1},   {"shot\n", 1},         {"quit now\n", 1},
        {"wait 1\nkey\n", 2},   {"scene A 1 2\n", 1},
        {"vpad\n", 1},          {"vpad attach\n", 1},  {"vpad attach 8\n", 1}, {"vpad attach 0 wheel\n", 1},
        {"vpad button 0 a\n", 1}, {"vpad button 0 a 2\n", 1}, {"vpad button 0 nosuch 1\n", 1},
        {"vpad axis 0 leftx 40000\n", 1}, {"vpad axis 0 leftx -32769\n", 1}, {"vpad press 0 a 1\n", 1},
        {"vpad detach 0 1\n", 1}, {"await\n", 1},        {"await f x\n", 1},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(script.parse(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ":", 0), 0u) << c.text << " -> " << error;
        EXPECT_TRUE(script.commands().empty());
    }
}

TEST(AutomationOptionsTest, TakesOnlyItsOwnFlags) {
    // The count passed to each call below is 7, the number of entries here; the array has no
    // closing null, so the two must be changed together.
    const char* args[] = {"prog", "--api", "http://x", "--headless", "--script", "s.txt", "--shot"};
    // The cast only suits the char** parameter. The strings are literals, so the parser must not
    // write through it.
    char** argv = const_cast<char**>(args);
    automation::AutomationOptions options;
    std::string error;
    // `i` is both input and output: it names the flag to look at, and a flag that takes a value
    // moves it onto that value. "--script" at 4 leaves it at 5, so a caller's loop that then adds
    // one goes on to "--shot" at 6.
    int i = 1;
    EXPECT_EQ(automation::parseAutomationFlag(7, argv, i, options, error), automation::FlagResult::NOT_OURS);
    i = 3;
    EXPECT_EQ(automation::parseAutomationFlag(7, argv, i, options, error), automation::FlagResult::TAKEN);
    EXPECT_TRUE(options.headless);
    i = 4;
    EXPECT_EQ(automation::parseAutomationFlag(7, argv, i, options, error), automation::FlagResult::TAKEN);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(options.scriptFile, "s.txt");
    i = 6;
    // "--shot" is the last argument and has no value after it. That is an error naming the flag,
    // not NOT_OURS, which would pass it on to the app's own parsing.
    EXPECT_EQ(automation::parseAutomationFlag(7, argv, i, options, error), automation::FlagResult::ERROR);
    EXPECT_NE(error.find("--shot"), std::string::npos);
}

// A screen of its own class with a button that counts clicks, a text field, and input recorders.
class DriveScene : public Scene {
public:
    static DriveScene* create() {
        auto* scene = new DriveScene();
        // The result is not checked because init below returns true on every path.
        scene->init();
        scene->autorelease();
        return scene;
    }
    bool init() override {
        Scene::init();
        button = Button::create();
        button->setTitleText("press");
        button->setTitleFontSize(30);
        button->setName("button_drive");
        button->setPosition(Vec2(300, 300));
        // The handler reads `counter` when a click arrives, so it may be set up before the label
        // exists. The count goes up before it is printed: the label goes from "0" to "1" on the
        // first click, and two taps leave the "2" that the dump test looks for.
        button->addClickEventListener([this](Ref*) { counter->setString(std::to_string(++clicks)); });
        addChild(button);
        counter = Text::create("0", "DejaVuSans", 20);
        counter->setName("text_drive_clicks");
        counter->setPosition(Vec2(300, 250));
        addChild(counter);
        field = TextField::create("name", "DejaVuSans", 20);
        field->setName("textfield_drive");
        // Stops the field from sizing itself to its text, so that the 200 by 30 set next holds.
        // The dump test expects a width of 200 even after "Ada" is typed.
        field->ignoreContentAdaptWithSize(false);
        field->setContentSize(Size(200, 30));
        field->setPosition(Vec2(600, 300));
        addChild(field);
        // Only the layout is made invisible; the button inside keeps its own visible flag. It is
        // thus unseen purely through its parent, which is what the tap failure and the dump of
        // hidden nodes need.
        hidden = Layout::create();
        hidden->setVisible(false);
        addChild(hidden);
        Button* inside = Button::create();
        inside->setName("button_hidden");
        inside->setTitleText("x");
        hidden->addChild(inside);

        // The listeners below append one line per event to `input`, in order of arrival, so a test
        // can compare the whole sequence at once, including a missing or extra release.
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [this](EventKeyboard::KeyCode k, Event*) { input.push_back("down " + std::to_string(int(k))); };
        keys->onKeyReleased = [this](EventKeyboard::KeyCode k, Event*) { input.push_back("up " + std::to_string(int(k))); };
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
        auto* pads = EventListenerController::create();
        pads->onKeyDown = [this](Controller* c, int k, Event*) {
            input.push_back("pad" + std::to_string(c->getDeviceId()) + " down " + std::to_string(k));
        };
        pads->onKeyUp = [this](Controller* c, int k, Event*) {
            input.push_back("pad" + std::to_string(c->getDeviceId()) + " up " + std::to_string(k));
        };
        pads->onAxisEvent = [this](Controller* c, int k, Event*) {
            // The event passes only the axis code, so the value is read from the controller's
            // state. std::to_string prints a float with six decimals, hence "16383.500000" in the
            // expected list. Unlike the button entries, this one does not name the device.
            input.push_back("axis " + std::to_string(k) + " " + std::to_string(c->getKeyStatus(k).value));
        };
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(pads, this);
        return true;
    }
    Button* button = nullptr;
    Text* counter = nullptr;
    TextField* field = nullptr;
    Layout* hidden = nullptr;
    int clicks = 0;
    std::vector<std::string> input;
};

class ScriptRunnerTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        m_drive = DriveScene::create();
        Director::getInstance()->replaceScene(m_drive);
        // The replaced scene becomes the running one during a frame, so one is driven here before
        // the check. Without it a script could start against the previous scene.
        frame();
        ASSERT_EQ(Director::getInstance()->getRunningScene(), m_drive);
    }
    void TearDown() override {
        // Controllers are reached through static calls, not through this fixture, so a pad used by
        // one script, such as device 2, is disconnected here before it can show up in the next
        // test.
        Controller::disconnectAll();
        uitest::UiFixture::TearDown();
    }
    // Runs `text` to its end (at most `limit` frames of 1/10 s); returns the status.
    int run(const std::string& text, int limit = 200) {
        std::string error;
        // An EXPECT, because ASSERT macros return without a value and this function returns an
        // int. After a bad script the run goes on and reports further failures.
        EXPECT_TRUE(m_runner.loadText(text, error)) << error;
        // Setting a handler replaces the default finish, which ends the director and with it the
        // frames that the rest of the test needs.
        m_runner.setFinishHandler([this](int status, const std::string& reason) {
            m_status = status;
            m_reason = reason;
        });
        m_runner.start();
        // The default limit of 200 frames gives a script 20 seconds of its own time. A script that
        // outlasts it fails the check below, and the returned status is still -1, which is neither
        // success (0) nor failure (1).
        for (int i = 0; i < limit && !m_runner.isFinished(); ++i) frame(0.1f);
        EXPECT_TRUE(m_runner.isFinished());
        return m_status;
    }
    DriveScene* m_drive = nullptr;
    ScriptRunner m_runner;
    int m_status = -1;
    std::string m_reason;
};

TEST_F(ScriptRunnerTest, TapsTypesAndDumps) {
    const std::string dump = resource("out/tree.json");
    // The order matters: `text` types into the field attached to the keyboard, so the tap on the
    // field has to come first. The script has no `quit`; reaching its last line also ends the run
    // with status 0.
    ASSERT_EQ(run("scene DriveScene\nuntil button_drive\ntap button_drive\ntap button_drive\n"
                  "tap textfield_drive\ntext Ada\ndump " + dump + "\n"),
              0)
        << m_reason;
    EXPECT_EQ(m_drive->clicks, 2) << "taps went through the touch path to the button";
    EXPECT_EQ(m_drive->field->getString(), "Ada");

    rapidjson::Document doc;
    std::string json = readFile(dump);
    ASSERT_FALSE(doc.Parse(json.c_str()).HasParseError()) << json;
    EXPECT_STREQ(doc["scene"].GetString(), "DriveScene");
    const rapidjson::Value& tree = doc["tree"];
    EXPECT_STREQ(tree["type"].GetString(), "Scene");
    const rapidjson::Value* counter = findNode(tree, "text_drive_clicks");
    ASSERT_NE(counter, nullptr);
    EXPECT_STREQ((*counter)["text"].GetString(), "2");
    EXPECT_STREQ((*counter)["type"].GetString(), "Text");
    const rapidjson::Value* field = findNode(tree, "textfield_drive");
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ((*field)["text"].GetString(), "Ada");
    EXPECT_EQ((*field)["w"].GetInt(), 200);
    // The field is a direct child of the scene, so this equals the 600 given to setPosition.
    EXPECT_EQ((*field)["wx"].GetInt(), 600);
    const rapidjson::Value* button = findNode(tree, "button_drive");
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ((*button)["text"].GetString(), "press");
    for (const char* key : {"name", "type", "visible", "x", "y", "wx", "wy", "w", "h", "z", "opacity", "color",
                            "text", "image", "focused", "highlighted", "tag", "children"})
        EXPECT_TRUE(button->HasMember(key)) << key;
    EXPECT_EQ((*button)["color"].Size(), 4u);
    const rapidjson::Value* hidden = findNode(tree, "button_hidden");
    ASSERT_NE(hidden, nullptr) << "hidden nodes are dumped too";
}

TEST_F(ScriptRunnerTest, KeysAndPadsPressThenRelease) {
    // `key` makes a press and a release in one step, while `keydown` and `keyup` each make one
    // half. The trailing 2 is the device, which appears as "pad2" in the record.
    ASSERT_EQ(run("key 35\nkeydown 6\nkeyup 6\npad 1004 2\naxis 1000 0.5 2\naxis 1017 1 2\n"), 0) << m_reason;
    // Fractions of full scale: sticks on the 16-bit scale, triggers on the 8-bit one.
    EXPECT_EQ(m_drive->input, (std::vector<std::string>{"down 35", "up 35", "down 6", "up 6", "pad2 down 1004",
                                                       "pad2 up 1004", "axis 1000 16383.500000",
                                                       "axis 1017 255.000000"}));
}

TEST_F(ScriptRunnerTest, WaitTakesItsTime) {
    std::string error;
    ASSERT_TRUE(m_runner.loadText("wait 1\nquit\n", error));
    // The empty handler keeps the `quit` from ending the director.
    m_runner.setFinishHandler([](int, const std::string&) {});
    m_runner.start();
    // Nine frames make 0.9 seconds, short of the wait. Three more make 1.2, which leaves room for
    // rounding in the summed 0.1 steps and for the `quit` that follows.
    frames(9, 0.1f);
    EXPECT_FALSE(m_runner.isFinished());
    frames(3, 0.1f);
    EXPECT_TRUE(m_runner.isFinished());
    EXPECT_EQ(m_runner.getStatus(), 0);
}

TEST_F(ScriptRunnerTest, FailuresEndTheRunWithAReason) {
    // A reason is built from the line number, the command as written, and the cause. The third
    // script fails because no tap attached a field first; the second because its button, though in
    // the tree, sits in a hidden layout.
    struct Case {
        std::string script;
        std::string reason;
    } cases[] = {
        {"until nothing_here 0.5\n", "line 1: until nothing_here 0.5: timed out after 0.5 s"},
        {"wait 0.1\ntap button_hidden\n", "line 2: tap button_hidden: no visible widget of that name"},
        {"text hello\n", "line 1: text hello: no text field is attached to the keyboard"},
        {"scene CArenaMainScene 0.3\n", "line 1: scene CArenaMainScene 0.3: timed out after 0.3 s (running: DriveScene)"},
    };
    for (const Case& c : cases) {
        ScriptRunner runner;
        std::string error;
        ASSERT_TRUE(runner.loadText(c.script, error)) << error;
        int status = -1;
        std::string reason;
        runner.setFinishHandler([&](int s, const std::string& r) {
            status = s;
            reason = r;
        });
        runner.start();
        for (int i = 0; i < 50 && !runner.isFinished(); ++i) frame(0.1f);
        EXPECT_EQ(status, 1) << c.script;
        EXPECT_EQ(reason, c.reason);
        // A failed script overrides the app's own status: 0 goes in and 1 comes out.
        EXPECT_EQ(runner.exitStatus(0), 1);
    }
}

// `shown` waits for what a viewer would see: visible with its ancestors and not transparent. A tip
// that only fades in is visible all along, so `until` does not wait for it. `hidden` waits for the
// opposite.
TEST_F(ScriptRunnerTest, ShownAndHiddenWaitForWhatCanBeSeen) {
    using Setup = std::function<Node*(Node* root)>;
    // Each node made here is called "tip", nested parents included. In the rows with a hidden or
    // transparent parent both nodes match the name, and neither can be seen.
    auto layer = [](Node* parent, uint8_t opacity, bool visible = true) {
        Layout* node = Layout::create();
        node->setName("tip");
        node->setOpacity(opacity);
        node->setVisible(visible);
        parent->addChild(node);
        return node;
    };
    // Opacity 0, raised after half a second (as a warning would show a tip).
    auto fadesInLater = [&](Node* root) {
        // The tip is visible but transparent until 0.5 seconds and fully opaque at 0.7. `until`
        // finishes before that with opacity 0, while `shown` has to hold on into the fade.
        Node* tip = layer(root, 0);
        tip->runAction(Sequence::create(DelayTime::create(0.5f), FadeIn::create(0.2f), nullptr));
        return tip;
    };
    auto fadesOutLater = [&](Node* root) {
        Node* tip = layer(root, 255);
        tip->runAction(Sequence::create(DelayTime::create(0.5f), FadeOut::create(0.2f), nullptr));
        return tip;
    };
    struct Case {
        const char* what;
        std::string script;
        Setup setup;
        int status;
        bool seenAtEnd;  // the target visible with its ancestors and not transparent when the script ended
    } cases[] = {
        {"fades in later", "shown tip 3\n", fadesInLater, 0, true},
        {"until does not wait for opacity", "until tip 3\n", fadesInLater, 0, false},
        {"stays transparent", "shown tip 0.5\n", [&](Node* root) { return layer(root, 0); }, 1, false},
        {"under a hidden parent", "shown tip 0.5\n",
         [&](Node* root) { return layer(layer(root, 255, false), 255); }, 1, false},
        {"under a transparent parent", "shown tip 0.5\n", [&](Node* root) { return layer(layer(root, 0), 255); }, 1,
         false},
        {"hidden itself", "shown tip 0.5\n", [&](Node* root) { return layer(root, 255, false); }, 1, false},
        {"a second one is seen", "shown tip 0.5\n",
         [&](Node* root) {
             // The transparent tip comes first, so a search that stopped at the first match would
             // time out here.
             layer(root, 0);
             return layer(root, 255);
         },
         0, true},
        {"hidden after fading out", "hidden tip 3\n", fadesOutLater, 0, false},
        {"hidden once its parent hides", "hidden tip 3\n",
         [&](Node* root) {
             Node* parent = layer(root, 255);
             // The parent gets another name, so the child is the only match. Its own flag and
             // opacity never change; it goes out of sight only because the parent hides at 0.5
             // seconds.
             parent->setName("box");
             parent->runAction(Sequence::create(DelayTime::create(0.5f),
                                                CallFunc::create([parent] { parent->setVisible(false); }), nullptr));
             return layer(parent, 255);
         },
         0, false},
        {"hidden while seen", "hidden tip 0.5\n", [&](Node* root) { return layer(root, 255); }, 1, true},
    };
    for (const Case& c : cases) {
        Layout* root = Layout::create();
        m_drive->addChild(root);
        Node* target = c.setup(root);
        ScriptRunner runner;
        std::string error;
        ASSERT_TRUE(runner.loadText(c.script, error)) << error;
        int status = -1;
        std::string reason;
        int opacityAtEnd = -1;
        bool visibleAtEnd = false;
        // The state is sampled inside the handler, at the moment the script ends, so actions that
        // run on afterwards cannot change what is compared.
        runner.setFinishHandler([&](int s, const std::string& r) {
            status = s;
            reason = r;
            // The displayed opacity takes in the parents': a tip of 255 under a parent of 0 counts
            // as 0. Visibility has no such combined value here, so the loop below walks up to the
            // scene.
            opacityAtEnd = target->getDisplayedOpacity();
            visibleAtEnd = true;
            for (Node* n = target; n; n = n->getParent()) visibleAtEnd = visibleAtEnd && n->isVisible();
        });
        runner.start();
        // Sixty frames are 6 seconds, twice the longest time-out in the table, so a runner that
        // never finishes shows up as status -1.
        for (int i = 0; i < 60 && !runner.isFinished(); ++i) frame(0.1f);
        EXPECT_EQ(status, c.status) << c.what << ": " << reason;
        if (c.status == 1) {
            EXPECT_NE(reason.find("timed out after 0.5 s"), std::string::npos) << c.what << ": " << reason;
        }
        EXPECT_EQ(visibleAtEnd && opacityAtEnd > 0, c.seenAtEnd)
            << c.what << ": opacity " << opacityAtEnd << ", visible " << visibleAtEnd;
        // Without this, a tip left from one case would match the name in the next and could
        // satisfy `shown` or block `hidden`.
        root->removeFromParent();
    }
}

// `showing` waits for a seen node's text: an answer that changes a label already on the screen.
TEST_F(ScriptRunnerTest, ShowingWaitsForTheText) {
    // Each label starts as "old" and becomes "new" after half a second. "ne" must time out
    // although "new" contains it, so the whole text is compared. The hidden label changes as well,
    // which shows that only its visibility fails that case.
    struct Case {
        const char* what;
        std::string script;
        bool visible;
        int status;
        std::string textAtEnd;
    } cases[] = {
        {"the answer arrives", "showing label_answer new\n", true, 0, "new"},
        {"another text is not it", "showing label_answer ne\n", true, 1, "new"},
        {"a hidden label is not seen", "showing label_answer new\n", false, 1, "new"},
    };
    for (const Case& c : cases) {
        Text* label = Text::create("old", "DejaVuSans", 20);
        label->setName("label_answer");
        label->setVisible(c.visible);
        m_drive->addChild(label);
        label->runAction(Sequence::create(DelayTime::create(0.5f),
                                          CallFunc::create([label] { label->setString("new"); }), nullptr));
        ScriptRunner runner;
        std::string error;
        ASSERT_TRUE(runner.loadText(c.script, error)) << error;
        int status = -1;
        std::string reason, textAtEnd;
        runner.setFinishHandler([&](int s, const std::string& r) {
            status = s;
            reason = r;
            textAtEnd = label->getString();
        });
        runner.start();
        // These scripts give no time-out, so the failing ones last the default 10 seconds; 150
        // frames are 15 and leave enough room. The fixture's usual table limit of 60 would stop
        // too early.
        for (int i = 0; i < 150 && !runner.isFinished(); ++i) frame(0.1f);
        EXPECT_EQ(status, c.status) << c.what << ": " << reason;
        EXPECT_EQ(textAtEnd, c.textAtEnd) << c.what;
        if (c.status == 1) {
            EXPECT_NE(reason.find("timed out after 10 s"), std::string::npos) << c.what << ": " << reason;
        }
        label->removeFromParent();
    }
}

TEST_F(ScriptRunnerTest, DefaultFinishEndsTheDirector) {
    std::string error;
    ASSERT_TRUE(m_runner.loadText("quit\n", error));
    // No finish handler is set here, unlike in the other tests, so the runner's own ending is what
    // gets tested.
    m_runner.start();
    frame(0.1f);
    frame(0.1f);
    EXPECT_TRUE(Director::getInstance()->isEnded());
    EXPECT_EQ(m_runner.exitStatus(7), 0);
    // This runner never loads or starts a script, so it has no result to put in place of the 7.
    ScriptRunner unfinished;
    EXPECT_EQ(unfinished.exitStatus(7), 7) << "the app's own status when the script did not finish";
}

#ifdef ENGINE_SAMPLE_PATH
// Runs the sample binary headless with a script; returns its exit status and what it wrote to stderr.
int runSample(const std::string& dir, const std::string& script, std::string& errors) {
    // The temporary stream is closed at the end of this statement, so the script is fully on disk
    // before the command reads it.
    std::ofstream(dir + "/script.txt") << script;
    // The `cd` makes the script's relative paths and errors.txt land in `dir`. The path is wrapped
    // in single quotes, so it may contain spaces but not a single quote.
    std::string command = std::string("cd '") + dir + "' && '" ENGINE_SAMPLE_PATH "' --headless --script script.txt 2> errors.txt";
    int raw = std::system(command.c_str());
    errors = readFile(dir + "/errors.txt");
    // An exit status lies between 0 and 255, so -1 cannot be confused with one; it marks a command
    // that did not end by exiting.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(EngineSampleTest, ScriptTapsTypesAndDumps) {
    // The process id keeps test runs that go on at the same time out of each other's files.
    std::string dir = ::testing::TempDir() + "engine_sample_run_" + std::to_string(getpid());
    // Only the folder itself is made. The script writes into out/ below it, so the sample has to
    // create that folder for the dump and the picture.
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string errors;
    int status = runSample(dir,
                           "scene SampleScene 5\nuntil button_sample_click\ntap button_sample_click\n"
                           "tap textfield_sample_name\ntext Ada\nwait 0.2\ndump out/tree.json\nshot out/screen.png\n",
                           errors);
    ASSERT_EQ(status, 0) << errors;
    rapidjson::Document doc;
    std::string json = readFile(dir + "/out/tree.json");
    ASSERT_FALSE(doc.Parse(json.c_str()).HasParseError()) << json.substr(0, 200);
    EXPECT_STREQ(doc["scene"].GetString(), "SampleScene");
    const rapidjson::Value* clicks = findNode(doc["tree"], "text_sample_clicks");
    ASSERT_NE(clicks, nullptr);
    EXPECT_STREQ((*clicks)["text"].GetString(), "Clicks: 1");
    const rapidjson::Value* echo = findNode(doc["tree"], "text_sample_echo");
    ASSERT_NE(echo, nullptr);
    EXPECT_STREQ((*echo)["text"].GetString(), "Hello, Ada");
    // A missing picture reads as an empty string and fails here too; the size only tells a real
    // image from an empty or cut-off file.
    EXPECT_GT(readFile(dir + "/out/screen.png").size(), 1000u);

    // The same folder is used again: script.txt and errors.txt are both overwritten, so `errors`
    // holds only this run's output.
    status = runSample(dir, "until no_such_widget 0.3\n", errors);
    EXPECT_EQ(status, 1);
    // The whole of stderr is compared, so any other line the sample writes there in headless mode
    // breaks this check.
    EXPECT_EQ(errors, "script: line 1: until no_such_widget 0.3: timed out after 0.3 s\n");
    // A script that does not parse must also give a non-zero status; which one is left open, but
    // the message has to name the line.
    status = runSample(dir, "bogus\n", errors);
    EXPECT_NE(status, 0);
    EXPECT_NE(errors.find("line 1"), std::string::npos);
}
#endif

}  // namespace
