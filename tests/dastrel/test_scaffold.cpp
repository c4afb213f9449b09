/*
 * Checks that readScaffold flags the samples whose names equal a whole line of the list, and that
 * a list it cannot open ends the run with code 1.
 */
#include <string>
#include <vector>

#include "dastrel_fixture.h"
#include "scaffold.h"

using Scaffold = Dastrel;
using ScaffoldDeathTest = Dastrel;

TEST_F(Scaffold, EveryDistinctLineIsAnEntryAsItStands) {
    const std::string p = put("scaffold.txt", "S1\nS1\nS9\n\nS2 \nS2\r\n");
    const std::vector<std::string> samples = {"S1", "S2", "S2 ", "S2\r", "", "S3", "S1"};
    std::vector<char> storedOrder;
    std::string out = printed([&] { EXPECT_FALSE(readScaffold(p, samples, storedOrder)); });
    // The count is of distinct lines, matched or not: S1, S9, the empty line, "S2 " and "S2\r"
    // make five.
    EXPECT_EQ(out, "Reading scaffolded samples in [" + p + "]\n  * #scaff=5\n");
    EXPECT_EQ(storedOrder, (std::vector<char>{1, 0, 1, 1, 1, 0, 1}));
}

TEST_F(ScaffoldDeathTest, AMissingListEndsTheRun) {
    const std::string p = path("none.txt");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            std::vector<char> storedOrder;
            endOnFault(readScaffold(p, {"S1"}, storedOrder));
        },
        ::testing::ExitedWithCode(1), Exactly("Reading scaffolded samples in [" + p + "]\nCannot open file [" + p + "]\n"));
}
