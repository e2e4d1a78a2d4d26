// Reading a file the user named: its bytes up to one past the limit, room
// held for what the file holds rather than for the limit, and a folder, a
// missing file or a named pipe refused at once.

#include "platform/core/RegularFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class RegularFile : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("korvala-regular-" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string file(const std::string& bytes)
    {
        const fs::path path = m_dir / "file";
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path m_dir;
};

TEST_F(RegularFile, BytesUpToOnePastTheLimit)
{
    const struct
    {
        const char* name;
        std::string bytes;
        std::size_t limit;
        std::string read;
    } cases[] = {
        {"empty", "", 512, ""},
        {"small", "Pos 1", 512, "Pos 1"},
        {"at the limit", "abcd", 4, "abcd"},
        {"one past", "abcde", 4, "abcde"},
        {"far past", std::string(10000, 'x'), 4, "xxxxx"},
        {"zero bytes kept", std::string("a\0b", 3), 512, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        const platform::FileBytes got = platform::readRegularFile(file(c.bytes), c.limit);
        ASSERT_TRUE(got.ok()) << c.name;
        EXPECT_EQ(got.bytes, c.read) << c.name;
    }
}

// "Воспроизвести…" reads with a limit of 128 MiB and the analysis of a PNML
// file with 64 MiB: a small file must not cost that much memory, and a limit
// beyond any memory is no fault.
TEST_F(RegularFile, RoomForTheFileNotForTheLimit)
{
    const std::string path = file(std::string(3000, 'y'));
    const platform::FileBytes got = platform::readRegularFile(path, std::size_t(128) << 20);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.bytes.size(), 3000u);
    EXPECT_LT(got.bytes.capacity(), std::size_t(64) << 10);

    const platform::FileBytes huge = platform::readRegularFile(path, std::size_t(1) << 42);
    ASSERT_TRUE(huge.ok());
    EXPECT_EQ(huge.bytes, std::string(3000, 'y'));

    // A file that says it is empty and is not (as those of /proc do) is read
    // whole all the same, and still stops one past the limit.
    const platform::FileBytes status = platform::readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.bytes.rfind("Name:", 0), 0u);
    EXPECT_NE(status.bytes.find("\nPid:"), std::string::npos);
    EXPECT_EQ(platform::readRegularFile("/proc/self/status", 9).bytes.size(), 10u);
}

TEST_F(RegularFile, WhatIsNoRegularFileIsRefused)
{
    const std::string fifo = (m_dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        const char* name;
        std::string path;
        platform::FileFault fault;
        std::string kind;
    } cases[] = {
        {"missing", (m_dir / "none").string(), platform::FileFault::CannotOpen, ""},
        {"folder", m_dir.string(), platform::FileFault::CannotOpen, ""},
        {"named pipe", fifo, platform::FileFault::NotRegular, "именованный канал (FIFO)"},
        {"device", "/dev/null", platform::FileFault::NotRegular, "символьное устройство"},
    };
    for (const auto& c : cases) {
        const platform::FileBytes read = platform::readRegularFile(c.path, 512);
        EXPECT_EQ(read.fault, c.fault) << c.name;
        EXPECT_EQ(read.kind, c.kind) << c.name;
        EXPECT_TRUE(read.bytes.empty()) << c.name;
        const platform::OpenedFile opened = platform::openRegularFile(c.path);
        EXPECT_EQ(opened.fault, c.fault) << c.name;
        EXPECT_EQ(opened.file == nullptr, true) << c.name;
    }
}

} // namespace
