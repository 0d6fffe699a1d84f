#pragma once
// Link sends to a multicast group on every interface it finds, so a test that
// turns it on runs in a network namespace of its own, holding only a loopback
// interface: the test program runs that one test again under `unshare -n`,
// and inside goes on only when lo is its sole interface. Where namespaces are
// not permitted the test is skipped with the reason; Link is never turned on
// outside one.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <net/if.h>
#include <string>
#include <sys/wait.h>

namespace nettest
{
constexpr const char* marker = "DRAVEL_PRIVATE_NETWORK";

// The interfaces of this process's own network namespace (sysfs would show
// those of the namespace it was mounted in).
inline bool onlyLoopback()
{
    auto* interfaces = if_nameindex();
    if (interfaces == nullptr)
        return false;
    int count = 0;
    bool others = false;
    for (auto* i = interfaces; i->if_index != 0; ++i, ++count)
        others = others || std::string (i->if_name) != "lo";
    if_freenameindex (interfaces);
    return count == 1 && ! others;
}

inline bool insidePrivateNetwork()
{
    return std::getenv (marker) != nullptr && onlyLoopback();
}

struct Rerun
{
    bool permitted = false;
    int exitCode = -1;
    std::string output;
};

inline std::string quoted (const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return out + "'";
}

// The current test, run again inside a fresh network namespace with lo up.
inline Rerun rerunInPrivateNetwork()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string (info->test_suite_name()) + "." + info->name();
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
    const std::string command = "unshare -n -- sh -c 'ip link set lo up && exec \"$0\" --gtest_filter=\"$1\"' "
                                + quoted (self) + " " + quoted (filter) + " 2>&1";
    setenv (marker, "1", 1);
    Rerun run;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t n; (n = fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
            run.output.append (buffer, n);
        const int status = pclose (pipe);
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    unsetenv (marker);
    const bool refused = run.output.rfind ("unshare:", 0) == 0;
    run.permitted = ! refused && run.output.find ("Operation not permitted") == std::string::npos;
    return run;
}
} // namespace nettest

// At the top of a test that turns Link on: outside a private namespace the
// test runs itself again inside one and reports that run's result.
#define DRAVEL_ONLY_IN_PRIVATE_NETWORK()                                                        \
    if (std::getenv (nettest::marker) != nullptr && ! nettest::onlyLoopback())                 \
    {                                                                                           \
        FAIL() << "the namespace made for Link holds interfaces beyond lo";                     \
    }                                                                                           \
    if (! nettest::insidePrivateNetwork())                                                      \
    {                                                                                           \
        const auto rerun = nettest::rerunInPrivateNetwork();                                   \
        if (! rerun.permitted)                                                                  \
            GTEST_SKIP() << "no network namespace of its own for Link: " << rerun.output;      \
        EXPECT_EQ (rerun.exitCode, 0) << rerun.output;                                          \
        return;                                                                                 \
    }
