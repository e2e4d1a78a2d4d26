#pragma once
// korvala-batch's one entry point called in the test's own process, with what
// it printed; and a fresh folder for the files a test case gives it.

#include "batch/core/Batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct BatchOutcome
{
    int code;
    std::string out, err;
};

inline BatchOutcome batchRun(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    batch::Io io{out, err};
    const int code = batch::runBatch(args, io);
    return {code, out.str(), err.str()};
}

// A folder named after the suite and the case, so that cases run at once by
// ctest never share one; it goes with everything in it when the case ends.
class BatchFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::temp_directory_path() /
                ("korvala-" + std::string(info->test_suite_name()) + "-" + info->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // A file of these bytes in the folder; its path.
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::filesystem::path m_dir;
};

// The main window's sample as a saved file gives it, with CR LF.
inline const std::string sampleDescription =
    "Pos 5,\r\nPer 4,\r\nIn { 1,0,0,0,0, 0,1,0,2,0, 0,0,2,0,0, 0,0,0,0,3},\r\n"
    "Out {0,2,0,0,3, 0,0,4,0,0, 0,0,0,3,0, 0,0,0,3,0},\r\n"
    "Marks {2,5,5,6,0}";

} // namespace testing_support
