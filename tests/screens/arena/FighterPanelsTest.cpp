// The fighter panels and their sweep on a manual clock, over the live and battle screens' panel
// layouts: the sweep's steps, the refresh under the covering strip, the four-sweep limit, the
// 0 -> 1 state change without a sweep, the texts and the battle screen's nickname colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "AnyImageView.h"
#include "FighterPanels.h"
#include "ScreenFixture.h"
#include "render/Label.h"
#include "layout/CSLoader.h"
#include "render/Sprite.h"
#include "render/Texture2D.h"
#include "ui/Helper.h"
#include "ui/Text.h"

namespace {

using engine::ui::Helper;

// Value-initialising the record zeroes accountname, so copying at most its size less one byte
// leaves the last byte as the terminator even when the name is too long.
user_t Fighter(int id, int state, const char* name, int wins = 0, int support = 0, int combo = 0) {
    user_t u{};
    u.accountid = id;
    u.state = state;
    std::strncpy(u.accountname, name, sizeof u.accountname - 1);
    u.totalwins = wins;
    u.supportcount = support;
    u.curcombo = combo;
    return u;
}

// An empty seat has both marks at once: account 0 from the zeroed record and a negative state.
user_t Absent() {
    user_t u{};
    u.state = -1;
    return u;
}

// Each test edits the shared model through Set and then calls the panels directly. Widgets are
// looked up by name in the loaded layout on every call, so no widget pointer survives a second
// Build.
class FighterPanelsTest : public screentest::ScreenFixture {
protected:
    // Returns void because a failing ASSERT_ macro leaves the function with a plain return. May be
    // called more than once in a test, each time with a new screen, layout and model.
    void Build(const FighterPanels::Rules& rules) {
        panels.reset();  // an earlier build's panels go before the screen they stand on
        screen = runEmptyScene();
        root = engine::CSLoader::createNode(rules.screen + "_fighters.csb");
        ASSERT_NE(root, nullptr);
        screen->addChild(root);
        model.reset(new arena_t());
        // Both lambdas capture the fixture, not the values, so a later change to model or viewerId
        // is seen the next time the panels ask. The snapshot is copied out, which leaves the
        // panels no pointer into the test's model.
        FighterPanels::Model source{[this](arena_t* out) {
                                        *out = *model;
                                        return true;
                                    },
                                    [this] { return viewerId; }};
        panels = FighterPanels::Create(screen, root, rules, source);
        ASSERT_NE(panels, nullptr);
        prefix = rules.screen;
        // Steady and empty: both panels hidden, no sweep.
        Set(Absent(), Absent());
        // The update calls apply the state at once, without a sweep. This sets the hidden baseline
        // against which a later createPlayerEffect finds an arrival.
        panels->updateP1(*model);
        panels->updateP2(*model);
        ASSERT_FALSE(Panel(true)->isVisible());
        ASSERT_FALSE(Panel(false)->isVisible());
    }
    void TearDown() override {
        panels.reset();
        ScreenFixture::TearDown();
    }
    void Set(const user_t& p1, const user_t& p2) {
        model->players[0] = p1;
        model->players[1] = p2;
    }
    std::string Corner(bool p1) const { return p1 ? "topleft" : "topright"; }
    // The name joins the screen's prefix and the corner, so a layout made for one screen has no
    // match for the other screen's rules.
    engine::ui::Widget* Panel(bool p1) { return Helper::seekWidgetByName(root, "panel_" + prefix + "_" + Corner(p1)); }
    // Gives null when the widget is missing and also when it exists but is not a Text.
    engine::ui::Text* TextOf(bool p1, const char* part) {
        return dynamic_cast<engine::ui::Text*>(
            Helper::seekWidgetByName(root, "text_" + prefix + "_" + Corner(p1) + "_" + part));
    }
    engine::Node* Mask(bool p1) { return Helper::seekNodeByName(root, "image_" + prefix + "_" + Corner(p1) + "_headmask"); }
    // One tick of the sweep timer.
    void Tick() { frames(1, kFrame); }

    engine::Scene* screen = nullptr;
    engine::Node* root = nullptr;
    std::unique_ptr<arena_t> model;
    // Tests give a fighter this id to make him the viewer.
    int viewerId = 42;
    // Declared after model, so it is destroyed before it, since members go in reverse order.
    std::unique_ptr<FighterPanels> panels;
    std::string prefix;
};

// Build has already run one update for two absent fighters, so the combo texts hold a zero count
// here, with the x on opposite sides.
TEST_F(FighterPanelsTest, HeadsReplaceTheirPlaceholdersAndTextsStartEmpty) {
    Build(FighterPanels::LiveRules());
    for (bool p1 : {true, false}) {
        const std::string head = "image_" + prefix + "_" + Corner(p1) + "_head";
        // The cast is the real check: a plain image left under the head's name would give null.
        auto* view = dynamic_cast<AnyImageView*>(Helper::seekWidgetByName(root, head));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getParent(), Panel(p1));
        EXPECT_EQ(view->getContentSize(), engine::Size(54, 54));
        EXPECT_EQ(view->getPosition(), p1 ? engine::Vec2(30, 50) : engine::Vec2(200, 50));
        engine::Node* placeholder = Helper::seekNodeByName(root, head + "0");
        ASSERT_NE(placeholder, nullptr);
        EXPECT_FALSE(placeholder->isVisible());
        EXPECT_EQ(Mask(p1)->getLocalZOrder(), 1);
        EXPECT_EQ(TextOf(p1, "nickname")->getContentSize(), engine::Size(156, 24));
    }
    EXPECT_EQ(TextOf(true, "combonum")->getString(), "x0");
    EXPECT_EQ(TextOf(false, "combonum")->getString(), "0x");
}

// A long nickname stays inside its panel on both screens and both sides: the box lies within the
// panel beside the head, and the text drawn (shrunk, then cut) within the box.
TEST_F(FighterPanelsTest, ALongNicknameStaysInsideItsPanel) {
    for (const FighterPanels::Rules& rules : {FighterPanels::LiveRules(), FighterPanels::BattleRules()}) {
        Build(rules);
        for (bool p1 : {true, false}) {
            SCOPED_TRACE(prefix + " " + Corner(p1));
            engine::ui::Text* nick = TextOf(p1, "nickname");
            nick->setString("Bartholomew_the_Unbeatable_of_the_Night");
            const engine::Size box = nick->getContentSize(), panel = Panel(p1)->getContentSize();
            // The position marks the anchor point, so the left edge lies anchor times width before
            // it. A box 156 wide, anchored at 0.5 and placed at 100, would start at 22.
            const float left = nick->getPositionX() - nick->getAnchorPoint().x * box.width;
            EXPECT_GE(left, 0);
            EXPECT_LE(left + box.width, panel.width);
            EXPECT_LE(nick->getVirtualRenderer()->getTextSize().width, box.width);
            // An empty text would pass the width limit above, so something must really be drawn.
            EXPECT_GT(nick->getVirtualRenderer()->getTextSize().width, 0);
        }
        panels.reset();
    }
}

// The live screen's layout is paired with the battle screen's rules, so the looked-up names do not
// exist in it and Create must give null instead of half-built panels.
TEST_F(FighterPanelsTest, CreateRefusesALayoutWithoutThePanels) {
    screen = runEmptyScene();
    root = engine::CSLoader::createNode("arenalivessfiv_fighters.csb");
    ASSERT_NE(root, nullptr);
    screen->addChild(root);
    EXPECT_EQ(FighterPanels::Create(screen, root, FighterPanels::BattleRules()), nullptr);
}

// The parameter is true for P1 and false for P2. One body covers both sides, as the sweeps mirror
// each other.
class SweepSide : public FighterPanelsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SweepSide, ArrivalChangesNothingUntilCoveredThenRefreshesAndTheStripShrinksAway) {
    const bool p1 = GetParam();
    Build(FighterPanels::LiveRules());
    const user_t ryu = Fighter(7, 0, "Ryu", 12, 3, 2);
    // The other seat stays absent as in the baseline, so exactly one sweep may start.
    p1 ? Set(ryu, Absent()) : Set(Absent(), ryu);
    panels->StartTimer();
    EXPECT_TRUE(panels->IsTimerScheduled());
    panels->createPlayerEffect(*model);

    ASSERT_EQ(panels->Effects().size(), 1u);
    engine::Sprite* in = panels->Effects()[0];
    EXPECT_EQ(in->getTag(), p1 ? FighterPanels::kP1SweepIn : FighterPanels::kP2SweepIn);
    EXPECT_EQ(in->getParent(), root);
    EXPECT_EQ(in->getLocalZOrder(), 1);
    EXPECT_EQ(in->isFlippedX(), !p1);
    const float W = float(in->getTexture()->getPixelsWide());
    const float w = W, h = float(in->getTexture()->getPixelsHigh());
    // The strip starts with no width and its left edge anchored, so nothing shows before the first
    // tick.
    EXPECT_EQ(in->getTextureRect().size.width, 0);
    EXPECT_EQ(in->getAnchorPoint(), engine::Vec2(0, 0.5f));
    // P1's strip grows rightwards from this fixed left edge. P2's grows leftwards, so here x is
    // the edge that stays put: 1070 + w / 2 - 64.
    const engine::Vec2 start = p1 ? engine::Vec2(210 - w / 2 + 64, 667) : engine::Vec2(1070 + w / 2 - 64, 667);
    EXPECT_EQ(in->getPosition(), start);
    engine::Node* particle = in->getChildByTag(FighterPanels::kParticleTag);
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->getPosition(), engine::Vec2(0, h / 2));

    // The tick that covers the panel is the first whose total step reaches the texture's width.
    // With a step of 60, a width of 400 gives 7: six partial widths up to 360, then the covering
    // tick.
    const int ticks = int(std::ceil(W / FighterPanels::kStep));
    // With a single tick there would be no partly grown strip to look at, and the sweep-out's
    // first step would already end it.
    ASSERT_GE(ticks, 2);
    // The covering tick takes this sprite off its parent, which could free it. The extra reference
    // keeps the pointer usable for the parent check, and the release below balances it.
    in->retain();
    for (int k = 1; k < ticks; ++k) {
        Tick();
        ASSERT_EQ(panels->Effects().size(), 1u) << k;
        // P1's anchor stays and the particle rides the growing right edge. P2's sprite moves left
        // as much as it widens, so its right edge holds: after 3 ticks it is 180 wide and 180
        // further left.
        EXPECT_EQ(in->getTextureRect().size.width, 60.0f * k);
        if (p1)
            EXPECT_EQ(particle->getPositionX(), 60.0f * k);
        else
            EXPECT_EQ(in->getPositionX(), start.x - 60.0f * k);
        // The panel keeps its old look under a growing strip.
        EXPECT_FALSE(Panel(p1)->isVisible());
        EXPECT_EQ(TextOf(p1, "nickname")->getString(), "");
    }
    Tick();  // covered: refreshed, and the sweep-out has taken its first step
    EXPECT_EQ(in->getParent(), nullptr);
    in->release();
    EXPECT_TRUE(Panel(p1)->isVisible());
    EXPECT_FALSE(Mask(p1)->isVisible());
    EXPECT_EQ(TextOf(p1, "nickname")->getString(), "Ryu");
    EXPECT_EQ(TextOf(p1, "winnum")->getString(), "12");
    ASSERT_EQ(panels->Effects().size(), 1u);
    engine::Sprite* out = panels->Effects()[0];
    EXPECT_EQ(out->getTag(), p1 ? FighterPanels::kP1SweepOut : FighterPanels::kP2SweepOut);
    // One step of 60 has been cut from the texture's left side.
    EXPECT_EQ(out->getTextureRect().origin.x, 60);
    if (p1) {
        EXPECT_EQ(out->getAnchorPoint(), engine::Vec2(1, 0.5f));
        // This is the right edge of the fully grown strip: the start, 210 - w / 2 + 64, plus w.
        // The strip is now anchored there, so shrinking moves its left edge and uncovers the panel
        // from the left.
        EXPECT_EQ(out->getPosition(), engine::Vec2(210 + w / 2 + 64, 667));
        EXPECT_EQ(out->getTextureRect().size.width, w - 60);
    } else {
        EXPECT_EQ(out->getAnchorPoint(), engine::Vec2(0, 0.5f));
        // The fully grown strip's left edge is 1070 + w / 2 - 64 - w, which is 1070 - w / 2 - 64.
        // The last 60 is the first step, so the two sweeps join without a jump.
        EXPECT_EQ(out->getPosition(), engine::Vec2(1070 - w / 2 - 64 - 60, 667));
        EXPECT_EQ(out->getTextureRect().size.width, w);
        EXPECT_EQ(out->getChildByTag(FighterPanels::kParticleTag)->getPositionX(), w);
    }
    // The sweep-out also lasts the computed number of ticks, its first one spent inside the
    // covering tick. For 7 that leaves five ticks here with the strip still present and one more
    // that removes it.
    for (int k = 1; k < ticks - 1; ++k) {
        Tick();
        ASSERT_EQ(panels->Effects().size(), 1u) << k;
    }
    Tick();
    EXPECT_TRUE(panels->Effects().empty());
    EXPECT_TRUE(Panel(p1)->isVisible());
}

// The generator names the cases P1 and P2, so a failing side can be read from the test name.
INSTANTIATE_TEST_SUITE_P(Sides, SweepSide, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "P1" : "P2"; });

TEST_F(FighterPanelsTest, StateZeroToOneKeepsThePanelAndPutsTheMaskOnAtOnce) {
    Build(FighterPanels::LiveRules());
    Set(Fighter(7, 0, "Ryu"), Fighter(8, 0, "Ken"));
    panels->updateP1(*model);
    panels->updateP2(*model);
    ASSERT_TRUE(Panel(true)->isVisible());
    // Only P1's state changes, so P2's mask shows that the change stays on its own side.
    Set(Fighter(7, 1, "Ryu"), Fighter(8, 0, "Ken"));
    panels->createPlayerEffect(*model);
    EXPECT_TRUE(panels->Effects().empty());
    EXPECT_TRUE(Panel(true)->isVisible());
    EXPECT_TRUE(Mask(true)->isVisible());
    EXPECT_FALSE(Mask(false)->isVisible());
    Set(Fighter(7, 0, "Ryu"), Fighter(8, 0, "Ken"));
    panels->createPlayerEffect(*model);
    EXPECT_TRUE(panels->Effects().empty());
    EXPECT_FALSE(Mask(true)->isVisible());
}

TEST_F(FighterPanelsTest, NegativeStateOrNoAccountHidesThroughASweep) {
    Build(FighterPanels::LiveRules());
    Set(Fighter(7, 0, "Ryu"), Fighter(8, 0, "Ken"));
    panels->updateP1(*model);
    panels->updateP2(*model);
    // P1 keeps its account and only its state turns negative, while P2 loses both. Either way the
    // seat counts as empty.
    Set(Fighter(7, -1, "Ryu"), Absent());
    panels->createPlayerEffect(*model);
    ASSERT_EQ(panels->Effects().size(), 2u);
    EXPECT_EQ(panels->Effects()[0]->getTag(), FighterPanels::kP1SweepIn);
    EXPECT_EQ(panels->Effects()[1]->getTag(), FighterPanels::kP2SweepIn);
    EXPECT_TRUE(Panel(true)->isVisible());  // until covered
    panels->StartTimer();
    // The bound makes a sweep that never ends fail the check below instead of hanging the test. A
    // strip needing 7 ticks to cover is gone after 13, because the covering tick serves both
    // sweeps.
    for (int i = 0; i < 30 && !panels->Effects().empty(); ++i) Tick();
    EXPECT_TRUE(panels->Effects().empty());
    EXPECT_FALSE(Panel(true)->isVisible());
    EXPECT_FALSE(Panel(false)->isVisible());
}

TEST_F(FighterPanelsTest, AtMostFourSweepsRunAndADroppedOneIsRetriedByALaterUpdate) {
    Build(FighterPanels::LiveRules());
    Set(Fighter(7, 0, "Ryu"), Absent());
    // No tick runs in between, so the panel stays hidden and each call finds the same mismatch and
    // asks for another sweep. The fifth request finds the list full.
    for (int i = 0; i < 5; ++i) panels->createPlayerEffect(*model);
    ASSERT_EQ(panels->Effects().size(), size_t(FighterPanels::kMaxEffects));
    for (engine::Sprite* s : panels->Effects()) EXPECT_EQ(s->getTag(), FighterPanels::kP1SweepIn);

    // P2 arrives while four run: its sweep is dropped and the panel stays as it was.
    Set(Fighter(7, 0, "Ryu"), Fighter(8, 0, "Ken"));
    panels->createPlayerEffect(*model);
    EXPECT_EQ(panels->Effects().size(), size_t(FighterPanels::kMaxEffects));
    for (engine::Sprite* s : panels->Effects()) EXPECT_NE(s->getTag(), FighterPanels::kP2SweepIn);
    EXPECT_FALSE(Panel(false)->isVisible());

    panels->StartTimer();
    for (int i = 0; i < 60 && !panels->Effects().empty(); ++i) {
        Tick();
        // A sweep-in that covers its panel is replaced by its sweep-out, so the change must not
        // push the count over the limit.
        EXPECT_LE(panels->Effects().size(), size_t(FighterPanels::kMaxEffects));
    }
    ASSERT_TRUE(panels->Effects().empty());
    EXPECT_TRUE(Panel(true)->isVisible());
    EXPECT_FALSE(Panel(false)->isVisible());  // the mismatch lasts
    // P1's panel already matches the model, so the same snapshot now starts a sweep for P2 alone.
    panels->createPlayerEffect(*model);
    ASSERT_EQ(panels->Effects().size(), 1u);
    EXPECT_EQ(panels->Effects()[0]->getTag(), FighterPanels::kP2SweepIn);
}

TEST_F(FighterPanelsTest, CountsAndCombosFaceTheScreenEdge) {
    Build(FighterPanels::LiveRules());
    // Both combos are 3, so the differing texts can come only from the side.
    Set(Fighter(7, 0, "Ryu", 12, 5, 3), Fighter(8, 0, "Ken", 9, 40, 3));
    panels->updateP1(*model);
    panels->updateP2(*model);
    EXPECT_EQ(TextOf(true, "combonum")->getString(), "x3");
    EXPECT_EQ(TextOf(false, "combonum")->getString(), "3x");
    EXPECT_EQ(TextOf(true, "winnum")->getString(), "12");
    EXPECT_EQ(TextOf(true, "upnum")->getString(), "5");
    EXPECT_EQ(TextOf(false, "winnum")->getString(), "9");
    EXPECT_EQ(TextOf(false, "upnum")->getString(), "40");
    EXPECT_EQ(TextOf(false, "nickname")->getString(), "Ken");
    for (const char* part : {"winnum", "upnum", "combonum"})
        EXPECT_EQ(TextOf(false, part)->getContentSize(), engine::Size(50, 24)) << part;
}

// "WINS" and its count read the same on both panels of both screens: a space between them.
TEST_F(FighterPanelsTest, TheWinsCaptionAndItsCountStandApartAlikeOnBothPanels) {
    for (const FighterPanels::Rules& rules : {FighterPanels::LiveRules(), FighterPanels::BattleRules()}) {
        SCOPED_TRACE(rules.screen);
        Build(rules);
        float gaps[2];
        for (bool p1 : {true, false}) {
            engine::ui::Text* caption = TextOf(p1, "wincaption");
            engine::ui::Text* count = TextOf(p1, "winnum");
            ASSERT_NE(caption, nullptr);
            ASSERT_NE(count, nullptr);
            // The right edge lies the rest of the width past the anchor. A caption 40 wide,
            // anchored at 0.25 and placed at 100, would end at 130.
            const float captionRight = caption->getPositionX() + (1 - caption->getAnchorPoint().x) * caption->getContentSize().width;
            const float countLeft = count->getPositionX() - count->getAnchorPoint().x * count->getContentSize().width;
            gaps[p1 ? 0 : 1] = countLeft - captionRight;
        }
        // Equal gaps alone would also hold for texts that touch on both panels, so P1's gap needs
        // a floor of its own.
        EXPECT_GE(gaps[0], 3) << "P1";
        EXPECT_FLOAT_EQ(gaps[1], gaps[0]) << "P2 as P1";
    }
}

TEST_F(FighterPanelsTest, LiveNicknamesKeepTheLayoutColour) {
    Build(FighterPanels::LiveRules());
    // Differs from both nickname colours of the battle screen, so any recolouring would show.
    const engine::Color4B layout(10, 200, 30, 255);
    TextOf(true, "nickname")->setTextColor(layout);
    // The fighter is the viewer himself, the one case in which the battle screen would change the
    // colour.
    Set(Fighter(viewerId, 0, "Me"), Absent());
    panels->updateP1(*model);
    EXPECT_EQ(TextOf(true, "nickname")->getTextColor(), layout);
}

TEST_F(FighterPanelsTest, BattleReadsAFreshSnapshotAndGildsTheViewersOwnNickname) {
    Build(FighterPanels::BattleRules());
    Set(Fighter(viewerId, 0, "Me"), Fighter(8, 0, "Ken"));
    panels->updateP1(*model);
    panels->updateP2(*model);
    arena_t stale{};  // what the caller passes is not what the battle screen shows
    stale.players[0] = Fighter(99, 0, "Stale");
    stale.players[1] = Fighter(98, 0, "Stale too");
    panels->updateP1(stale);
    panels->updateP2(stale);
    EXPECT_EQ(TextOf(true, "nickname")->getString(), "Me");
    EXPECT_EQ(TextOf(true, "nickname")->getTextColor(), engine::Color4B(251, 215, 19, 255));
    EXPECT_EQ(TextOf(false, "nickname")->getString(), "Ken");
    EXPECT_EQ(TextOf(false, "nickname")->getTextColor(), engine::Color4B(255, 255, 255, 255));

    // The viewer as P2 now: the colours follow.
    Set(Fighter(8, 0, "Ken"), Fighter(viewerId, 0, "Me"));
    panels->createPlayerEffect(stale);
    // The seats swap accounts but both stay occupied with the same state, so no sweep starts and
    // the colours must change within this call.
    EXPECT_TRUE(panels->Effects().empty());
    EXPECT_EQ(TextOf(true, "nickname")->getTextColor(), engine::Color4B(255, 255, 255, 255));
    EXPECT_EQ(TextOf(false, "nickname")->getTextColor(), engine::Color4B(251, 215, 19, 255));
}

TEST_F(FighterPanelsTest, StopEndsTheTimerAndTakesEveryStripAway) {
    Build(FighterPanels::BattleRules());
    EXPECT_EQ(panels->TimerName(), "arenabattlessfivmoveplayereffecttimer");
    Set(Fighter(7, 0, "Ryu"), Fighter(8, 0, "Ken"));
    panels->StartTimer();
    // No tick follows, so Stop meets both strips right at the start of their sweep-in.
    panels->createPlayerEffect(*model);
    ASSERT_EQ(panels->Effects().size(), 2u);
    engine::Sprite* strip = panels->Effects()[0];
    // Keeps the sprite alive past its removal, so that its cleared parent can be read afterwards.
    strip->retain();
    panels->Stop();
    EXPECT_FALSE(panels->IsTimerScheduled());
    EXPECT_TRUE(panels->Effects().empty());
    EXPECT_EQ(strip->getParent(), nullptr);
    strip->release();
}

}  // namespace
