// The latency log's reader: picture lines give their presented time, marks only their own name.
#include "LatencyLogFile.h"

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

TEST(LatencyLogFile, PicturesAndMarksAreToldApart) {
    testutil::TempDir dir;
    testutil::writeFile(dir / "latency.csv",
                        "capture_us,received_us,decoded_us,handed_us,drawn_us,presented_us,pad_seq,pad_sent_us,frame_us\n"
                        "#live_enter,100\n"
                        "5,6,7,8,9,3000,-1,0,1\n"
                        "#live_leave,4100\n"
                        "1,2,3,4,5,2000,-1,0,1\n"
                        "#live_enter,5000\n"
                        "\n"
                        "1,2,3,4,5\n"     // cut short while being written
                        "1,2,3,4,5,\n");  // the same, one comma further
    // Five commas are skipped to reach the sixth field, 3000 in the first picture line. The order
    // is the file's, so 3000 stays before 2000. "1,2,3,4,5" has only four commas and "1,2,3,4,5,"
    // has nothing after its fifth, so neither counts as a picture.
    EXPECT_EQ(latencyfile::PresentedTimes(dir / "latency.csv"), (std::vector<int64_t>{3000, 2000}));
    const std::vector<latencyfile::Picture> pictures = latencyfile::Pictures(dir / "latency.csv");
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].captureUs, 5);
    EXPECT_EQ(pictures[1].captureUs, 1);
    EXPECT_EQ(latencyfile::MarkTimes(dir / "latency.csv", "live_enter"), (std::vector<int64_t>{100, 5000}));
    EXPECT_EQ(latencyfile::MarkTimes(dir / "latency.csv", "live_leave"), (std::vector<int64_t>{4100}));
    // The prefix looked for is "#live,", with its comma, which "#live_enter,100" does not begin
    // with.
    EXPECT_TRUE(latencyfile::MarkTimes(dir / "latency.csv", "live").empty()) << "a name is matched whole";
    // A file that cannot be opened yields no lines, hence an empty list and no error.
    EXPECT_TRUE(latencyfile::PresentedTimes(dir / "missing.csv").empty());
}

}  // namespace
