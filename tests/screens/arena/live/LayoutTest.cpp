// The live screen's layout files: every widget the screen looks up is there, of the kind it is
// used as, and the overlay panels stand at their shown positions (the slides move them from and
// back to exactly these).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AppUiFixture.h"
#include "2d/ParticleSystem.h"
#include "layout/ActionTimeline.h"
#include "layout/CSLoader.h"
#include "app/FileUtils.h"
#include "render/Image.h"
#include "render/Sprite.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/Text.h"
#include "ui/TextField.h"

namespace {

using engine::ui::Helper;

// The widget types that the name tables below can ask for. Each value has its own case in IsKind;
// a value added here without a case there would answer false and fail every row that uses it.
enum class Kind { Layout, Button, Text, TextField, Image };

// One expected widget: the name it is looked up by and the type that the lookup's result must cast
// to.
struct Named {
    std::string name;
    Kind kind;
};

// Tests the type by dynamic_cast, so a subclass of the wanted widget passes too. A null node gives
// false for every kind, which is why ExpectWidgets checks for null first: a missing widget and one
// of the wrong type then fail with different messages.
bool IsKind(engine::Node* node, Kind kind) {
    switch (kind) {
        case Kind::Layout: return dynamic_cast<engine::ui::Layout*>(node) != nullptr;
        case Kind::Button: return dynamic_cast<engine::ui::Button*>(node) != nullptr;
        case Kind::TextField: return dynamic_cast<engine::ui::TextField*>(node) != nullptr;
        case Kind::Text: return dynamic_cast<engine::ui::Text*>(node) != nullptr;
        case Kind::Image: return dynamic_cast<engine::ui::ImageView*>(node) != nullptr;
    }
    // Reached only by a value outside the five cases; it gives the function a result on every
    // path.
    return false;
}

// Builds the expected list for the scene file: 14 names written out, then the families that differ
// by a suffix, an index or a side. That makes 14 + 7 buttons + 6 * 3 champion rows + 2 * 7 fighter
// widgets = 53 entries.
std::vector<Named> SceneWidgets() {
    std::vector<Named> v = {
        {"panel_arenalivessfiv_top", Kind::Layout},
        {"panel_arenalivessfiv_left", Kind::Layout},
        {"panel_arenalivessfiv_right", Kind::Layout},
        {"panel_arenalivessfiv_topleft", Kind::Layout},
        {"panel_arenalivessfiv_topright", Kind::Layout},
        {"panel_arenalivessfiv_reconnect", Kind::Layout},
        {"text_arenalivessfiv_reconnect", Kind::Text},
        {"image_arenalivessfiv_left_userhead", Kind::Image},
        {"text_arenalivessfiv_left_usernickname", Kind::Text},
        {"text_arenalivessfiv_left_winnum", Kind::Text},
        {"text_arenalivessfiv_left_gcoinnum", Kind::Text},
        {"image_arenalivessfiv_right_championhead", Kind::Image},
        {"text_arenalivessfiv_right_championnickname", Kind::Text},
        {"text_arenalivessfiv_right_championrecords", Kind::Text},
    };
    // The prefix is made a std::string first, because two C strings cannot be joined with +.
    for (const char* b : {"nickname", "signup", "onstage", "records", "rules", "saysth", "exit"})
        v.push_back({std::string("button_arenalivessfiv_left_") + b, Kind::Button});
    // The index follows the name with no separator and starts at zero, so the names run from
    // headbg0, head0 and nickname0 to headbg5, head5 and nickname5.
    for (int i = 0; i < 6; ++i) {
        v.push_back({"image_arenalivessfiv_right_headbg" + std::to_string(i), Kind::Image});
        v.push_back({"image_arenalivessfiv_right_head" + std::to_string(i), Kind::Image});
        v.push_back({"text_arenalivessfiv_right_nickname" + std::to_string(i), Kind::Text});
    }
    // Both sides must hold the same seven widgets, three images and four texts, that differ only
    // in the side's part of the name.
    for (const char* side : {"topleft", "topright"}) {
        const std::string s = side;
        v.push_back({"image_arenalivessfiv_" + s + "_head", Kind::Image});
        v.push_back({"image_arenalivessfiv_" + s + "_headmask", Kind::Image});
        v.push_back({"image_arenalivessfiv_" + s + "_combosign", Kind::Image});
        for (const char* t : {"_nickname", "_winnum", "_upnum", "_combonum"})
            v.push_back({"text_arenalivessfiv_" + s + t, Kind::Text});
    }
    return v;
}

// A layout file and what must be found in it. An empty widget list is valid: the file must still
// load and have a width.
struct ViewFile {
    std::string file;
    std::vector<Named> widgets;
};

// Returns one entry for each view file. The onstage list is put together beforehand, because its
// two fighter halves repeat the same names, and is then copied into its entry.
std::vector<ViewFile> Views() {
    std::vector<Named> onstage = {{"panel_arenalivessfiv_onstage_p1", Kind::Layout},
                                  {"panel_arenalivessfiv_onstage_p2", Kind::Layout},
                                  {"button_arenalivessfiv_onstage_upp1", Kind::Button},
                                  {"button_arenalivessfiv_onstage_upp2", Kind::Button}};
    // Each fighter adds one image and five texts, for example
    // image_arenalivessfiv_onstage_p1_head, so the list ends with 4 + 2 * 6 = 16 entries.
    for (const char* p : {"p1", "p2"}) {
        const std::string s = p;
        onstage.push_back({"image_arenalivessfiv_onstage_" + s + "_head", Kind::Image});
        for (const char* t : {"_nickname", "_winnum", "_rank", "_combo", "_recentwinnum"})
            onstage.push_back({"text_arenalivessfiv_onstage_" + s + t, Kind::Text});
    }
    return {
        {"arenalivessfiv_nicknameview.csb",
         {{"button_arenalivessfiv_nickname_yes", Kind::Button},
          {"button_arenalivessfiv_nickname_no", Kind::Button},
          {"textfield_arenalivessfiv_nickname_nickname", Kind::TextField},
          {"image_arenalivessfiv_nickname_nicknamebgnormal", Kind::Image},
          {"image_arenalivessfiv_nickname_nicknamebgfocus", Kind::Image}}},
        {"arenalivessfiv_nicknameinvalidview.csb", {}},
        {"arenalivessfiv_signupingview.csb", {{"image_arenalivessfiv_signuping_loadingbg", Kind::Image}}},
        {"arenalivessfiv_signupokview.csb", {{"button_arenalivessfiv_signupok_yes", Kind::Button}}},
        {"arenalivessfiv_signupfailedview.csb",
         {{"button_arenalivessfiv_signupfailed_yes", Kind::Button},
          {"textfield_arenalivessfiv_signupfailed_content", Kind::TextField}}},
        {"arenalivessfiv_signupdisable.csb", {{"button_arenalivessfiv_signupdisable_yes", Kind::Button}}},
        {"arenalivessfiv_signoutview.csb",
         {{"button_arenalivessfiv_signout_yes", Kind::Button}, {"button_arenalivessfiv_signout_no", Kind::Button}}},
        {"arenalivessfiv_onstageview.csb", onstage},
        {"arenalivessfiv_upingview.csb", {{"image_arenalivessfiv_uping_loadingbg", Kind::Image}}},
        {"arenalivessfiv_upokview.csb",
         {{"button_arenalivessfiv_upok_yes", Kind::Button}, {"textfield_arenalivessfiv_upok_content", Kind::TextField}}},
        {"arenalivessfiv_upfailedview.csb",
         {{"button_arenalivessfiv_upfailed_yes", Kind::Button},
          {"textfield_arenalivessfiv_upfailed_content", Kind::TextField}}},
        {"arenalivessfiv_recordsview.csb",
         {{"button_arenalivessfiv_records_winrank", Kind::Button},
          {"button_arenalivessfiv_records_comborank", Kind::Button},
          {"button_arenalivessfiv_records_yes", Kind::Button},
          {"panel_arenalivessfiv_records_content", Kind::Layout},
          {"panel_arenalivessfiv_records_content_content", Kind::Layout}}},
        {"arenalivessfiv_rulesview.csb",
         {{"button_arenalivessfiv_rules_yes", Kind::Button}, {"textfield_arenalivessfiv_rules_content", Kind::TextField}}},
        {"arenalivessfiv_exitview.csb",
         {{"button_arenalivessfiv_exit_yes", Kind::Button}, {"button_arenalivessfiv_exit_no", Kind::Button}}},
    };
}

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class LiveLayoutTest : public uitest::AppUiFixture {};

// Checks a list of names under one root. The function returns void because ASSERT_NE needs that,
// and a failed assert leaves only this function: the rest of this list is skipped, while the
// calling test goes on, in EachViewHoldsItsButtonsAndFields with the next file.
void ExpectWidgets(engine::Node* root, const std::string& file, const std::vector<Named>& widgets) {
    for (const Named& w : widgets) {
        engine::Node* node = Helper::seekNodeByName(root, w.name);
        // Must come before the kind check, whose failure message calls getTypeName on the node.
        ASSERT_NE(node, nullptr) << file << ": " << w.name;
        EXPECT_TRUE(IsKind(node, w.kind)) << file << ": " << w.name << " is a " << node->getTypeName();
    }
}

TEST_F(LiveLayoutTest, TheScreenHoldsEveryWidgetItLooksUp) {
    engine::Node* root = engine::CSLoader::createNode("arenalivessfivscene.csb");
    // Stops at a file that did not load, so that the failure points to the file and not to its
    // first widget.
    ASSERT_NE(root, nullptr);
    ExpectWidgets(root, "arenalivessfivscene.csb", SceneWidgets());
}

TEST_F(LiveLayoutTest, TheOverlayPanelsStandAtTheirShownPositions) {
    engine::Node* root = engine::CSLoader::createNode("arenalivessfivscene.csb");
    ASSERT_NE(root, nullptr);
    struct Row {
        const char* name;
        float x, y;
    };
    // The two combo rows mirror each other around the number at x 115: the sign stands at 75 on
    // the left side and at 155 on the right, 40 away in both cases.
    const Row rows[] = {{"panel_arenalivessfiv_left", 0, 0},
                        {"panel_arenalivessfiv_right", 1090, 0},
                        {"panel_arenalivessfiv_topleft", 210, 630},
                        {"panel_arenalivessfiv_topright", 1070, 630},
                        {"image_arenalivessfiv_topleft_combosign", 75, 10},
                        {"text_arenalivessfiv_topleft_combonum", 115, 10},
                        {"image_arenalivessfiv_topright_combosign", 155, 10},
                        {"text_arenalivessfiv_topright_combonum", 115, 10}};
    for (const Row& r : rows) {
        engine::Node* n = Helper::seekNodeByName(root, r.name);
        ASSERT_NE(n, nullptr) << r.name;
        // EXPECT_FLOAT_EQ allows only the last few bits of rounding, so a shift of even a small
        // part of a point fails.
        EXPECT_FLOAT_EQ(n->getPositionX(), r.x) << r.name;
        EXPECT_FLOAT_EQ(n->getPositionY(), r.y) << r.name;
    }
    // The fighter panels stay on screen when the overlay slides away (60 points outward).
    for (const char* name : {"panel_arenalivessfiv_topleft", "panel_arenalivessfiv_topright"}) {
        // Needs no null check: both names are in the table above, where a missing one has already
        // ended the test.
        engine::Node* n = Helper::seekNodeByName(root, name);
        // Turns the position, which is that of the anchor point, into the left edge. A panel 300
        // wide with anchor 0.5 at x 210 would start at 210 - 150 = 60, just enough for the slide.
        const float left = n->getPositionX() - n->getAnchorPoint().x * n->getContentSize().width;
        // Both panels are tested for both directions, so each needs 60 points free on either side:
        // a left edge of at least 60 and a right edge of at most 1220.
        EXPECT_GE(left - 60, 0) << name;
        EXPECT_LE(left + n->getContentSize().width + 60, 1280) << name;
    }
}

TEST_F(LiveLayoutTest, EachViewHoldsItsButtonsAndFields) {
    // The list is a temporary that the loop keeps alive until it ends, so the reference v stays
    // valid in the body.
    for (const ViewFile& v : Views()) {
        engine::Node* root = engine::CSLoader::createNode(v.file);
        // Unlike a missing widget, a file that does not load ends the whole test, and the files
        // after it are not looked at.
        ASSERT_NE(root, nullptr) << v.file;
        // For a view with an empty widget list this is the only check besides loading.
        EXPECT_GT(root->getContentSize().width, 0) << v.file;
        ExpectWidgets(root, v.file, v.widgets);
    }
}

TEST_F(LiveLayoutTest, TheStartAnimationHasANodeAndATimelineThatEnds) {
    engine::Node* node = engine::CSLoader::createNode("arenabattlessfiv_gamestart.csb");
    ASSERT_NE(node, nullptr);
    // The timeline is loaded apart from the node though both come from the same file, so each can
    // fail alone and is checked alone.
    engine::timeline::ActionTimeline* timeline = engine::CSLoader::createTimeline("arenabattlessfiv_gamestart.csb");
    ASSERT_NE(timeline, nullptr);
    // Equal frames would mean an animation with no length; the end has to lie after the start.
    EXPECT_GT(timeline->getEndFrame(), timeline->getStartFrame());
}

// The width is cut to an int because % works on integers only. A strip 300 wide leaves 0 and
// passes; one of 310 would leave 10 and fail.
TEST_F(LiveLayoutTest, TheSweepResourcesLoad) {
    engine::Sprite* strip = engine::Sprite::create("general/particle/arenalivessfiv_vieweffect.png");
    ASSERT_NE(strip, nullptr);
    // Whole 60-unit steps: the strip takes five ticks in and five out.
    EXPECT_EQ(int(strip->getContentSize().width) % 60, 0);
    EXPECT_NE(engine::ParticleSystem::create("general/particle/newplayparticle.plist"), nullptr);
}

// The records tabs' titles read on their pictures: the selected tab's green title on its
// highlighted picture, a white title on the plain one (contrast at least 4.5 : 1 at the face's
// middle, where the title stands).
TEST_F(LiveLayoutTest, TheRecordsTabsTitlesReadOnTheirPictures) {
    // Pairs a tab's picture with the title colour that is drawn over it, so that each pair is
    // judged on its own.
    struct Case {
        const char* picture;
        engine::Color3B title;
    } cases[] = {
        {"general/img/arenalivessfiv_records_tabfocus.png", engine::Color3B(6, 215, 3)},
        {"general/img/arenalivessfiv_records_tabnormal.png", engine::Color3B(255, 255, 255)},
    };
    // Relative luminance from channels of 0 to 255: each one is made linear, then weighted by how
    // bright the eye sees it. The weights add up to 1, so white gives 1 and black 0; the green
    // title (6, 215, 3) gives about 0.49, nearly all of it from the green channel.
    auto luminance = [](double r, double g, double b) {
        auto channel = [](double c) {
            c /= 255;
            // The sRGB curve is a straight line near black and a power above it, hence the two
            // branches.
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    for (const Case& c : cases) {
        // Adds the picture's name to any failure in this pass, since the checks below do not print
        // it.
        SCOPED_TRACE(c.picture);
        engine::Image image;
        ASSERT_TRUE(image.initWithImageFile(engine::FileUtils::getInstance()->fullPathForFilename(c.picture)));
        // The pixel lookup below counts four bytes per pixel; a picture decoded to another format
        // would make it read the wrong place. The cast comes first so that the whole product is
        // computed as size_t.
        ASSERT_EQ(image.getDataLen(), size_t(image.getWidth()) * image.getHeight() * 4);
        // Full rows above the middle, plus half a row, times four bytes. In a picture of 200 by 60
        // that is (30 * 200 + 100) * 4 = 24400.
        const unsigned char* px = image.getData() + (size_t(image.getHeight() / 2) * image.getWidth() + image.getWidth() / 2) * 4;
        // Only the first three bytes, the colour, are used; the alpha byte does not enter the
        // result.
        const double face = luminance(px[0], px[1], px[2]);
        const double title = luminance(c.title.r, c.title.g, c.title.b);
        // The lighter value goes on top, so the ratio is at least 1 whichever of the two is
        // lighter. The 0.05 keeps a black face from dividing by zero: white on black gives 1.05 /
        // 0.05 = 21. To reach 4.5 the face may have a luminance of up to about 0.18 under white
        // and about 0.07 under the green.
        const double contrast = (std::max(face, title) + 0.05) / (std::min(face, title) + 0.05);
        EXPECT_GE(contrast, 4.5);
    }
}

}  // namespace
