#include <gtest/gtest.h>

#include "NewFileTool/Core/CutList.h"

namespace {

TEST(CutList, ReadsOnlyAStoredListOfTexts) {
    MemoryDefaults defaults;
    CutList list{defaults};
    EXPECT_FALSE(list.hasItems());
    for (DefaultsValue value : {DefaultsValue(DefaultsValue::List{}), DefaultsValue("/tmp/a"),
                                DefaultsValue(DefaultsValue::List{DefaultsValue("/a"), DefaultsValue(3)})}) {
        defaults.set("cut.paths", value);
        EXPECT_FALSE(list.hasItems());
        EXPECT_TRUE(list.paths().empty());
    }
}

TEST(CutList, SetReplacesAndClearRemovesForEveryReaderOfTheSuite) {
    MemoryDefaults defaults;
    MemoryDefaults otherProcess = defaults.sharing();
    CutList writer{defaults};
    CutList reader{otherProcess};
    writer.set({"/home/u/b.txt", "/home/u/a folder"});
    EXPECT_TRUE(reader.hasItems());
    EXPECT_EQ(reader.paths(), (std::vector<std::string>{"/home/u/b.txt", "/home/u/a folder"}));
    writer.set({"/x"});
    EXPECT_EQ(reader.paths(), std::vector<std::string>{"/x"});
    writer.clear();
    EXPECT_FALSE(otherProcess.contains("cut.paths"));
    EXPECT_FALSE(reader.hasItems());
}

}  // namespace
