// The browse screens' layout files hold every widget their screens look up, of the kind they use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppUiFixture.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/PageView.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"
#include "ui/TextField.h"
#include "render/Image.h"
#include "render/Label.h"
#include "app/FileUtils.h"

namespace {

// Loads the browse screens' layouts and pictures from the app's files and checks what the screens
// depend on, without running any screen. Tables list each file with its widgets or texts; a loop
// loads the file, finds the widgets by name, checks them and releases the tree. IsKind turns a
// table's Kind into a class test. The last two tests work on pictures: one reads pixels to find
// the focus rim, the other loads the pictures that no layout refers to.
enum class Kind { Button, Text, TextField, Image, Scroll, Page, Panel };

struct Named {
    const char* name;
    Kind kind;
};

struct LayoutCase {
    const char* file;
    std::vector<Named> widgets;
};

// Decides by dynamic_cast, so a class derived from the wanted one passes as well, and a null
// widget is of no kind.
bool IsKind(engine::ui::Widget* w, Kind k) {
    switch (k) {
        case Kind::Button: return dynamic_cast<engine::ui::Button*>(w) != nullptr;
        // An input field also passes the cast to Text, so it is ruled out here; otherwise a label
        // replaced by a field would go unnoticed.
        case Kind::Text: return dynamic_cast<engine::ui::Text*>(w) && !dynamic_cast<engine::ui::TextField*>(w);
        case Kind::TextField: return dynamic_cast<engine::ui::TextField*>(w) != nullptr;
        case Kind::Image: return dynamic_cast<engine::ui::ImageView*>(w) != nullptr;
        case Kind::Scroll: return dynamic_cast<engine::ui::ScrollView*>(w) != nullptr;
        case Kind::Page: return dynamic_cast<engine::ui::PageView*>(w) != nullptr;
        case Kind::Panel: return dynamic_cast<engine::ui::Layout*>(w) != nullptr;
    }
    // Reached only by a value outside the enum. As the switch has no default, a compiler can point
    // out a new Kind that has no case.
    return false;
}

class BrowseLayouts : public uitest::AppUiFixture {};

TEST_F(BrowseLayouts, HoldEveryNamedWidget) {
    // Names are matched letter for letter, so unusual spellings such as "pageView_retionscene"
    // must stay the same here and in the layout file.
    const LayoutCase cases[] = {
        {"arenaregionscene.csb",
         {{"pageView_retionscene", Kind::Page},
          {"text_regionscene_gamename", Kind::Text},
          {"image_regionscene_toptitle_bk", Kind::Image},
          {"button_regionscene_othergame", Kind::Button},
          {"panel_regeionscene", Kind::Panel},
          {"button_arenaregion_all", Kind::Button},
          {"image_regionscene_top_select_line", Kind::Image}}},
        {"arenaregionscene_regionlayer.csb", {{"scrollView_regionlay", Kind::Scroll}}},
        {"arenaregionscene_regionlayer_regionitemlayer.csb",
         {{"panel_regionitem", Kind::Panel},
          {"text_regionitem_name", Kind::Text},
          {"text_regionitem_hot", Kind::Text},
          {"text_regionitem_price", Kind::Text},
          {"text_regionitem_time", Kind::Text},
          {"image_regionitem_select_bk", Kind::Image},
          {"button_regionitem_bk", Kind::Button}}},
        {"arenauserprofilescene.csb",
         {{"button_arenauserprofile_back", Kind::Button},
          {"button_arenauserprofile_modifynick", Kind::Button},
          {"text_arenauserprofile_nick", Kind::Text},
          {"text_arenauserprofile_id", Kind::Text},
          {"text_arneauserprofile_money", Kind::Text},
          {"text_arenauserprofile_account", Kind::Text},
          {"text_arenauserprofile_accounttips", Kind::Text}}},
        {"arenamodifynickscene.csb",
         {{"button_arenamodifynick_cancel", Kind::Button},
          {"button_arenamodifynick_ok", Kind::Button},
          {"textfeld_arenamodifynick", Kind::TextField},
          {"button_arenamodifynick_input_bk", Kind::Button}}},
        {"setscene.csb", {{"button_setscene_back", Kind::Button}, {"text_setscene_versioncode", Kind::Text}}},
        {"WheelLayer.csb",
         {{"button_wheel_up", Kind::Button},
          {"button_wheel_down", Kind::Button},
          {"text_wheellayer_title", Kind::Text},
          {"scrollView_wheel", Kind::Scroll},
          {"image_wheel_item_select", Kind::Image},
          {"image_wheel_top_bk", Kind::Image},
          {"image_wheel_galss", Kind::Image},
          {"button_wheel_item_bk", Kind::Button}}},
        {"WheelBottomLayer.csb", {{"text_wheelitem", Kind::Text}}},
        {"arenaruleScene.csb",
         {{"button_arenarule_back", Kind::Button},
          {"scrollView_arenarule", Kind::Scroll},
          {"button_arenarule_bk", Kind::Button}}},
        {"arenamoregamescene.csb",
         {{"button_moregamescene_cancel", Kind::Button},
          {"button_moregamescene_down", Kind::Button},
          {"image_moregamescene_bk", Kind::Image},
          {"image_moregamescene_mask", Kind::Image}}},
    };
    for (const LayoutCase& c : cases) {
        // The messages below give only the widget's name; this adds the file to them.
        SCOPED_TRACE(c.file);
        engine::Node* root = engine::CSLoader::createNode(c.file);
        ASSERT_NE(root, nullptr);
        // Holds the tree for the length of the checks, whatever the autorelease pool does; the
        // release at the end of the pass balances it.
        root->retain();
        for (const Named& n : c.widgets) {
            engine::ui::Widget* w = engine::ui::Helper::seekWidgetByName(root, n.name);
            // Stops at a missing widget, which would otherwise be reported as one of the wrong
            // kind.
            ASSERT_NE(w, nullptr) << n.name;
            EXPECT_TRUE(IsKind(w, n.kind)) << n.name;
        }
        root->release();
    }
}

// A text that can be long (a nickname from the server, a translated item) stays inside its box:
// one line, shrunk, then cut with an ellipsis; the whole string is kept for the screen.
TEST_F(BrowseLayouts, TextsThatCanBeLongFitTheirBox) {
    // It has no spaces, so breaking the line between words cannot make it fit.
    const std::string nickname = "Bartholomew_the_Unbeatable_of_the_Night_Arena";
    // Three-byte UTF-8 characters, again without a space, so the fitting is also tried on text
    // outside ASCII.
    const std::string wide = "\xe6\x96\x97\xe5\xa3\xab\xe6\x96\x97\xe5\xa3\xab\xe6\x96\x97\xe5\xa3\xab"
                             "\xe6\x96\x97\xe5\xa3\xab\xe6\x96\x97\xe5\xa3\xab\xe6\x96\x97\xe5\xa3\xab";
    struct Case {
        const char* file;
        // Null for the numbered nickname slots, whose names the loop below builds.
        const char* name;
        std::string text;
    };
    std::vector<Case> cases = {
        {"arenalivessfiv_fighters.csb", "text_arenalivessfiv_topleft_nickname", nickname},
        {"arenalivessfiv_fighters.csb", "text_arenalivessfiv_topright_nickname", wide},
        {"arenabattlessfiv_fighters.csb", "text_arenabattlessfiv_topleft_nickname", nickname},
        {"arenabattlessfiv_fighters.csb", "text_arenabattlessfiv_topright_nickname", nickname},
        {"arenalivessfivscene.csb", "text_arenalivessfiv_left_usernickname", nickname},
        {"arenalivessfivscene.csb", "text_arenalivessfiv_right_championnickname", nickname},
        {"arenalivessfiv_onstageview.csb", "text_arenalivessfiv_onstage_p1_nickname", nickname},
        {"arenalivessfiv_onstageview.csb", "text_arenalivessfiv_onstage_p2_nickname", wide},
        {"arenalivessfiv_nicknameview.csb", "textfield_arenalivessfiv_nickname_nickname", "WWWWWWWWWWWWWWWW"},
        {"arenamodifynickscene.csb", "textfeld_arenamodifynick", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
        {"arenauserprofilescene.csb", "text_arenauserprofile_nick", nickname},
        {"WheelBottomLayer.csb", "text_wheelitem", "Hardware decoder"},
        {"WheelBottomLayer.csb", "text_wheelitem", "A much longer decoder name than fits"},
        {"WheelLayer.csb", "text_wheellayer_title", "Network protocol"},
    };
    // Adds six rows without a name, which become text_arenalivessfiv_right_nickname0 to
    // text_arenalivessfiv_right_nickname5.
    for (int i = 0; i < 6; ++i)
        cases.push_back({"arenalivessfivscene.csb", nullptr, nickname});
    int queueSlot = 0;
    for (const Case& c : cases) {
        // The counter moves only for rows without a name, because the conditional operator
        // evaluates just the branch it takes.
        const std::string name =
            c.name ? c.name : "text_arenalivessfiv_right_nickname" + std::to_string(queueSlot++);
        SCOPED_TRACE(std::string(c.file) + " " + name);
        engine::Node* root = engine::CSLoader::createNode(c.file);
        ASSERT_NE(root, nullptr);
        root->retain();
        // Unlike IsKind, this cast is meant to let input fields through: the table holds some, and
        // they must fit their box too.
        auto* text = dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByName(root, name));
        ASSERT_NE(text, nullptr);
        text->setString(c.text);
        // Shrinking and cutting may change only what is drawn; the widget must still return the
        // full string.
        EXPECT_EQ(text->getString(), c.text);
        EXPECT_GT(text->getFitFloor(), 0);
        const engine::Size box = text->getContentSize();
        // The box comes from the widget and the drawn size from its renderer. The widget's size
        // alone would not show text running over the edge.
        const engine::Size drawn = text->getVirtualRenderer()->getTextSize();
        // Text that draws nothing would fit any box, so an empty result must fail here.
        EXPECT_GT(drawn.width, 0);
        EXPECT_LE(drawn.width, box.width);
        EXPECT_LE(drawn.height, box.height);
        // Looks at the string after fitting, where a line break would show that the text was
        // wrapped instead of shrunk or cut.
        EXPECT_EQ(text->getVirtualRenderer()->getShownString().find('\n'), std::string::npos);
        root->release();
    }
}

// Every focused button picture has the white rim its normal picture lacks: the focus shows the same
// way on every button (the warning look of Exit included).
TEST_F(BrowseLayouts, FocusedButtonPicturesHaveTheRim) {
    // Counts the rows with a white pixel near the left edge. It returns false when the picture
    // cannot be loaded and then leaves the count untouched.
    auto rimAt = [](const std::string& file, int* whiteCount) {
        engine::Image image;
        if (!image.initWithImageFile(engine::FileUtils::getInstance()->fullPathForFilename(file))) return false;
        const int w = image.getWidth(), h = image.getHeight();
        const unsigned char* px = image.getData();
        // Along the left edge's middle third: the rim is the first few columns.
        int white = 0;
        // Keeps clear of the corners: for a height of 90 it looks at rows 30 to 59, thirty in all.
        // The picture must be at least seven pixels wide.
        for (int y = h / 3; y < 2 * h / 3; ++y)
            for (int x = 0; x < 7; ++x) {
                // Expects four bytes a pixel and rows without padding: at width 200, row 50 and
                // column 3 start at byte (50 * 200 + 3) * 4 = 40012.
                const unsigned char* p = px + (size_t(y) * w + x) * 4;
                // The fourth byte must be high too, so that white in a nearly transparent pixel
                // does not count.
                if (p[0] > 230 && p[1] > 230 && p[2] > 230 && p[3] > 200) {
                    ++white;
                    // One white pixel is enough for a row, so the result counts rows, not pixels.
                    break;
                }
            }
        *whiteCount = white;
        return true;
    };
    for (const char* base : {"dialog_repety", "dialog_update", "dialog_exit", "dialog_ok", "dialog_cancel", "dialog_later",
                             "arenaregionscene_set", "arenaregionscene_rule", "arenaregionscene_more",
                             "arenaregionscene_exit"}) {
        SCOPED_TRACE(base);
        int focused = 0, normal = 0;
        ASSERT_TRUE(rimAt(std::string("general/img/") + base + "_select.png", &focused));
        // The load has to be asserted: a missing normal picture would leave the count at 0, which
        // is just what is expected below.
        ASSERT_TRUE(rimAt(std::string("general/img/") + base + "_normal.png", &normal));
        // At least eleven rows must show the rim, so a few stray white pixels are not enough; at a
        // height of 90 that is eleven of thirty.
        EXPECT_GT(focused, 10) << "the focused picture has a white rim";
        EXPECT_EQ(normal, 0) << "the normal picture has none";
    }
}

// The pictures the screens load by name at run time (not through a layout) exist.
TEST_F(BrowseLayouts, PicturesLoadedByNameExist) {
    for (const char* picture : {"general/img/wheel_top_green_bk.png", "general/img/wheel_top_blue_bk.png",
                                "general/img/moregamescene_about_bk.jpg", "general/img/moregamescene_about1_bk.png"}) {
        EXPECT_TRUE(engine::FileUtils::getInstance()->isFileExist(picture)) << picture;
        // A new view for each picture, so the size checked below cannot be left over from the one
        // before.
        engine::ui::ImageView* view = engine::ui::ImageView::create();
        // Being there is not enough: the file must also load as a picture and give the view a
        // width.
        EXPECT_TRUE(view->loadTexture(picture)) << picture;
        EXPECT_GT(view->getContentSize().width, 0) << picture;
    }
}

}  // namespace
