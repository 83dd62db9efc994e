// The platform layer's profile and text file, the folder list file and the three
// folder operations, on the real registry, files and shell under Wine.
#include "tests/support/TestSupport.h"

using namespace test;

TEST(Profile, placeholder)
{
    EXPECT_EQ(App().GetProfileInt("None", "None", 7), 7u);
}
