// A continuous read of drive B: through absolute_read, as the program makes
// it, on a clock of the test's own and logged to a file of the test's own.
#pragma once

#include "drives/drive_setup.h"
#include "drives/drive_table.h"
#include "reports/log_writer.h"
#include "reports/pass_counts.h"
#include "reports/run_log.h"
#include "support/run_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

class simulated_read_test : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/cf_simulated_read_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        close(fd);
        path_ = name;
        now_ns() = 0;
        linux_layer::pass_clock = half_a_pass_later;
        static const std::optional<std::string> no_drive_paths[26];
        ASSERT_EQ(linux_layer::open_log(path_, no_drive_paths).why, "");
    }
    void TearDown() override
    {
        linux_layer::stop_log_lines();
        linux_layer::pass_clock = linux_layer::monotonic_clock::now;
        EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}), "");
        unlink(path_.c_str());
    }
    void use_drive(const std::string &drive, bool per_sector = false)
    {
        linux_layer::drive_settings settings;
        settings.paths[1] = drive;
        settings.per_sector = per_sector;
        EXPECT_EQ(linux_layer::install_drives(settings), "");
    }
    // Each pass takes `ns` on the test's clock (a second unless set).
    static void set_pass_time(long long ns) { pass_ns() = ns; }
    // `passes` passes of the run in one continuous read; the log so far.
    std::vector<log_event> read_passes(std::uint16_t first, std::uint16_t count, long long passes)
    {
        void *buffer = obtain_buffer(static_cast<std::uint16_t>(count * 512));
        for (long long pass = 0; pass < passes; ++pass)
            absolute_read(1, count, first, buffer);
        release_buffer(buffer);
        return read_log_events(path_);
    }
    std::string path_;

private:
    static long long &now_ns()
    {
        static long long now = 0;
        return now;
    }
    static long long &pass_ns()
    {
        static long long ns = 1000000000;
        return ns;
    }
    // Read at the start and the end of a pass.
    static linux_layer::monotonic_time half_a_pass_later()
    {
        return linux_layer::monotonic_time(std::chrono::nanoseconds(now_ns() += pass_ns() / 2));
    }
};
