// The SQL Server Browser's answers as the enumeration reads them, and the
// browse targets as the setting names them: pure functions, no network.
#include <gtest/gtest.h>

#include "core/db/failure.h"
#include "core/server_enumeration.h"
#include "core/ssrp_client.h"

namespace orvo {
namespace {

using namespace std::string_literals;

// SVR_RESP around DATA with its true length.
std::string svrResp(const std::string& data) {
    return "\x05"s + static_cast<char>(data.size() & 0xFF) + static_cast<char>(data.size() >> 8) + data;
}

const std::string kSandbox =
    "ServerName;ORVO-SANDBOX;InstanceName;MSSQLSERVER;IsClustered;No;Version;11.0.2100.60;tcp;1433;;";

// The instances read, "SERVER\INSTANCE:PORT" joined by " | ", or "none".
std::string summary(const std::optional<std::vector<ssrp::Instance>>& instances) {
    if (!instances) return "none";
    std::string out;
    for (const auto& i : *instances)
        out += (out.empty() ? "" : " | ") + i.ServerName + "\\" + i.InstanceName + ":" + std::to_string(i.TcpPort);
    return out;
}

TEST(SsrpResponse, ReadsEveryFieldOfAnInstance) {
    const auto instances = ssrp::parseServerResponse(svrResp(kSandbox));
    ASSERT_TRUE(instances.has_value());
    ASSERT_EQ(instances->size(), 1u);
    EXPECT_EQ((*instances)[0], (ssrp::Instance{"ORVO-SANDBOX", "MSSQLSERVER", "No", "11.0.2100.60", 1433}));
}

TEST(SsrpResponse, KeepsWellFormedInstancesAndSkipsTheRest) {
    struct Case {
        const char* what;
        std::string datagram;
        std::string read;
    };
    const std::string named = "ServerName;H;InstanceName;SQLEXPRESS;IsClustered;No;Version;9.00.1399.06;tcp;1500;;";
    const Case cases[] = {
        {"two instances in order", svrResp(kSandbox + named), "ORVO-SANDBOX\\MSSQLSERVER:1433 | H\\SQLEXPRESS:1500"},
        {"no instance at all", svrResp(""), ""},
        {"other protocols around tcp",
         svrResp("ServerName;H;InstanceName;I;IsClustered;No;Version;8.00.194;np;\\\\H\\pipe\\sql\\query;tcp;1433;"
                 "via;H,0:1433;;"),
         "H\\I:1433"},
        {"fields in another order", svrResp("tcp;2000;InstanceName;I;ServerName;H;;"), "H\\I:2000"},
        {"the first tcp counts", svrResp("ServerName;H;InstanceName;I;tcp;1433;tcp;1500;;"), "H\\I:1433"},
        {"named pipes only", svrResp("ServerName;H;InstanceName;P;IsClustered;No;Version;8.0;np;\\\\H\\pipe;;" + named),
         "H\\SQLEXPRESS:1500"},
        {"port not a number", svrResp("ServerName;H;InstanceName;I;tcp;14x3;;" + named), "H\\SQLEXPRESS:1500"},
        {"port signed", svrResp("ServerName;H;InstanceName;I;tcp;+1433;;"), ""},
        {"port 0", svrResp("ServerName;H;InstanceName;I;tcp;0;;"), ""},
        {"port beyond 65535", svrResp("ServerName;H;InstanceName;I;tcp;65536;;"), ""},
        {"port with 20 digits", svrResp("ServerName;H;InstanceName;I;tcp;18446744073709551617;;"), ""},
        {"empty port: the fields after it pair up wrongly", svrResp("ServerName;H;InstanceName;I;tcp;;;" + named), ""},
        {"no ServerName", svrResp("InstanceName;I;tcp;1433;;" + named), "H\\SQLEXPRESS:1500"},
        {"empty ServerName", svrResp("ServerName;;InstanceName;I;tcp;1433;;"), ""},
        {"no InstanceName", svrResp("ServerName;H;tcp;1433;;"), ""},
        {"a key without its value", svrResp("ServerName;H;InstanceName;I;tcp;1433;Version;;" + named),
         "H\\SQLEXPRESS:1500"},
        {"last record cut before its ;;", svrResp(kSandbox + "ServerName;H;InstanceName;I;tcp;1500"),
         "ORVO-SANDBOX\\MSSQLSERVER:1433"},
        {"last record cut after one ;", svrResp(kSandbox + "ServerName;H;InstanceName;I;tcp;1500;"),
         "ORVO-SANDBOX\\MSSQLSERVER:1433"},
        {"an empty record between two", svrResp(kSandbox + ";;" + named),
         "ORVO-SANDBOX\\MSSQLSERVER:1433 | H\\SQLEXPRESS:1500"},
        {"a stray semicolon shifts the pairs", svrResp(";;;" + kSandbox), ""},
        {"NUL bytes inside", svrResp("ServerName;H\0;InstanceName;I;tcp;1433;;"s), "H\0\\I:1433"s},
        {"length beyond the datagram", "\x05\xFF\x00"s + kSandbox, "none"},
        {"length short of the datagram", "\x05\x05\x00"s + kSandbox, "none"},
        {"length one byte over", "\x05"s + static_cast<char>(kSandbox.size() + 1) + "\x00"s + kSandbox, "none"},
        {"not an SVR_RESP", "\x04"s + svrResp(kSandbox).substr(1), "none"},
        {"a request echoed", "\x03"s, "none"},
        {"type and half a length", "\x05\x00"s, "none"},
        {"empty datagram", "", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(summary(ssrp::parseServerResponse(c.datagram)), c.read) << c.what;
}

TEST(BrowseTargets, SettingTextIsACommaListWithTheLocalMachineByDefault) {
    struct Case {
        const char* text;
        std::vector<std::string> targets;
    };
    const Case cases[] = {
        {"", {"localhost"}},
        {" , ,", {"localhost"}},
        {"host1,host2:1434,broadcast", {"host1", "host2:1434", "broadcast"}},
        {" host1 ,\thost2 ", {"host1", "host2"}},
        {"a,,b", {"a", "b"}},
        {"a,a", {"a", "a"}},
        {"broadcast=192.168.1.255", {"broadcast=192.168.1.255"}},
    };
    for (const Case& c : cases) EXPECT_EQ(browseTargetsFromSetting(c.text), c.targets) << '"' << c.text << '"';
    EXPECT_EQ(kDefaultBrowseTargets, std::vector<std::string>{"localhost"});
}

TEST(BrowseTargets, NumericTargetsNeedNoNetworkToResolve) {
    const ServerEnumeration root({"127.0.0.1", "[::1]:1500", "broadcast", "BROADCAST=127.0.0.1:9", "::1"});
    ASSERT_EQ(root.groups().size(), 5u);
    EXPECT_EQ(root.groups()[1].target(), "[::1]:1500");
}

TEST(BrowseTargets, AMalformedTargetIsRefusedByName) {
    for (const char* target : {"host:", "host:0", "host:65536", "host:14x", "host:-1", ":1434", "", "  ", "[::1",
                               "[::1]x", "[::1]:", "[]:1434", "broadcast=", "broadcast=:1434", "broadcast=1.2.3.4:x"}) {
        try {
            ServerEnumeration root({"127.0.0.1", target});
            ADD_FAILURE() << "accepted \"" << target << '"';
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), 5) << target;
            EXPECT_EQ(failure.description(), "服务器浏览目标[" + std::string(target) + "]无效") << target;
            EXPECT_EQ(failure.source(), "OrvoBaseImpExp.ServerEnumeration");
        }
    }
}

}  // namespace
}  // namespace orvo
