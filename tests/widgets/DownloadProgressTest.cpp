/*
 * Checks the size text and the bar of DownloadProgress. SizeText is tested alone as a table of
 * byte counts, then SetProgress is called on one view with several states in turn, and the
 * fraction, fill width, text and visibility are compared after each.
 */
#include "DownloadProgress.h"

#include <gtest/gtest.h>

#include "AppUiFixture.h"
#include "render/LayerColor.h"
#include "ui/Text.h"

namespace {

struct SizeCase {
    long long done, total;
    const char* text;
};

class DownloadSizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DownloadSizeText, ShowsTheSizeDoneAndTheTotal) {
    const SizeCase c = GetParam();
    EXPECT_EQ(DownloadProgress::SizeText(c.done, c.total), c.text);
}

// A started kilobyte counts as a whole one (1 byte is "1 KB"), a total of 0 or -1 is left out, a
// negative amount done reads as 0, and each side picks its own unit. 3355443 / 1048576 is just
// under 3.2.
INSTANTIATE_TEST_SUITE_P(Sizes, DownloadSizeText,
                         ::testing::Values(SizeCase{0, 0, "0 KB"}, SizeCase{1, -1, "1 KB"},
                                           SizeCase{3355443, 10485760, "3.2 MB / 10.0 MB"},
                                           SizeCase{512 * 1024, 2 * 1024 * 1024, "512 KB / 2.0 MB"},
                                           SizeCase{-5, 1024, "0 KB / 1 KB"}));

using DownloadProgressTest = uitest::AppUiFixture;

TEST_F(DownloadProgressTest, TheBarFillsWithTheShareDoneAndStaysInsideItsTrack) {
    runEmptyScene();
    DownloadProgress* view = DownloadProgress::create();
    ASSERT_NE(view, nullptr);
    struct Step {
        long long done, total;
        float fraction;
        const char* text;
    } steps[] = {{0, -1, 0, "0 KB"},
                 {256 * 1024, 1024 * 1024, 0.25f, "256 KB / 1.0 MB"},
                 {1024 * 1024, 1024 * 1024, 1, "1.0 MB / 1.0 MB"},
                 {4096 * 1024, 1024 * 1024, 1, "1.0 MB / 1.0 MB"},  // more than announced: full, not beyond
                 {700 * 1024, 0, 0, "700 KB"}};
    // The same view is reused, so the last step also proves that a full bar goes back to empty
    // when the total is unknown. At 0.25 the fill is a quarter of kBarWidth; at 0 it is hidden.
    for (const Step& s : steps) {
        view->SetProgress(s.done, s.total);
        EXPECT_FLOAT_EQ(view->GetFraction(), s.fraction) << s.done << "/" << s.total;
        EXPECT_FLOAT_EQ(view->m_pFill->getContentSize().width, DownloadProgress::kBarWidth * s.fraction);
        EXPECT_EQ(view->m_pSize->getString(), s.text);
        EXPECT_EQ(view->m_pFill->isVisible(), s.fraction > 0);
    }
    EXPECT_EQ(view->m_pFill->getParent(), view->m_pBar);
}

}  // namespace
