// orvobaseie transfer and catalogue as a process against the sandbox.
#include <fstream>
#include <iterator>

#include "tests/host/host_fixture.h"

namespace orvo::test {
namespace {

// Tests look for this suffix only to show it is absent: a refused command printed no item line
// ending in it, so no item ran.
constexpr const char* kDone = "\t传输完毕";
// A dry run's item: written and archived, nothing ran.
constexpr const char* kScripted = "\t已生成脚本（预演，未执行）";

// Wrong usage ends with status 2 and says what is wrong, before anything
// connects; the connection strings' passwords appear nowhere.
TEST_F(HostTest, WrongUsageExitsWithTwo) {
    // Both passwords start with Secret47, so the single search below catches either one. Every
    // case is a usage error, expected before any connection is tried.
    const std::string source = "Driver={SQL Server};Server=127.0.0.1,1;Database=a;Uid=sa;Pwd=Secret4711";
    const std::string target = "Driver={SQL Server};Server=127.0.0.1,1;Database=b;Uid=sa;Pwd=Secret4712";
    struct Case {
        std::vector<std::string> args;
        const char* says;
        // Fed to the process's standard input. Only the "-" cases use it. With "--source -
        // --target -" and one line of input, the source takes that line and the target finds none.
        std::string input = {};
    };
    // The same message covers no selection and two selections, as the next two cases show.
    const char* oneSelection = "--items、--all、--system、--user 须给出且只能给出其中一个";
    const std::vector<Case> cases = {
        {{"--source", source}, "缺少目标数据库：请给出 --target 或 --target-env"},
        {{"copy", "--source", source}, "未知命令：copy"},
        {{"transfer", "--source", source, "--all"}, "缺少目标数据库：请给出 --target 或 --target-env"},
        {{"transfer", "--target", target, "--all"}, "缺少数据库源：请给出 --source 或 --source-env"},
        {{"transfer", "--source", source, "--target", target}, oneSelection},
        {{"transfer", "--source", source, "--target", target, "--all", "--user"}, oneSelection},
        {{"transfer", "--source", source, "--target", target, "--all", "--mode", "sideways"},
         "参数值无效：--mode=sideways"},
        {{"transfer", "--source", source, "--target", target, "--all", "--on-error=never"},
         "参数值无效：--on-error=never"},
        {{"transfer", "--source", source, "--target", target, "--all", "--add-missing-columns", "maybe"},
         "参数值无效：--add-missing-columns=maybe"},
        {{"transfer", "--source", source, "--target", target, "--all", "--rows-per-batch", "0"},
         "参数值无效：--rows-per-batch=0"},
        {{"transfer", "--source", source, "--target", target, "--all", "--rows-per-batch=many"},
         "参数值无效：--rows-per-batch=many"},
        {{"transfer", "--source", source, "--target", target, "--all", "--all"}, "选项重复给出：--all"},
        {{"transfer", "--source", source, "--target", target, "--all", "--query-timeout", "-1"},
         "参数值无效：--query-timeout=-1"},
        {{"catalogue", "--source", source, "--login-timeout=30s"}, "参数值无效：--login-timeout=30s"},
        {{"transfer", "--source", source, "--target", target, "--all", "--dry-run=yes"}, "该选项不带参数值：--dry-run"},
        {{"transfer", "--target", target, "--all", "--source"}, "缺少参数值：--source"},
        {{"transfer", "--source=" + source, "--target", target, "--every"}, "未知选项：--every"},
        {{"catalogue", "--source", source, "--target", target}, "未知选项：--target"},
        {{"transfer", "--source", source, "--source-env", "ORVO_CN", "--target", target, "--all"},
         "只能给出其中一个选项：--source、--source-env"},
        {{"transfer", "--source-env", "ORVO_UNSET_CN", "--target", target, "--all"},
         "环境变量未设置或为空：ORVO_UNSET_CN"},
        {{"transfer", "--source", "-", "--target", "-", "--all"}, "标准输入中缺少连接字符串：--target", source + "\n"},
        {{"catalogue", "--source", "-"}, "标准输入中缺少连接字符串：--source", "\n"},
    };
    // Each case runs as its own process with its own standard input.
    for (const Case& c : cases) {
        const Outcome outcome = run(c.args, c.input);
        // The arguments are joined with a leading space each, so a failing expectation shows which
        // command line broke it.
        std::string call;
        for (const std::string& arg : c.args) call += " " + arg;
        EXPECT_EQ(outcome.status, 2) << call;
        // The whole of standard error must match exactly: the program prefix, the message and the
        // help hint. No other line may appear, such as a connection error.
        EXPECT_EQ(outcome.err, std::string("orvobaseie：") + c.says + "\n运行 'orvobaseie --help' 查看用法。\n")
            << call;
        // Searched in both streams, including output written before the usage error was found.
        EXPECT_EQ(outcome.both().find("Secret47"), std::string::npos) << call << "\n" << outcome.both();
    }
    // Help is the one call here that succeeds. It prints to standard output, and its example
    // connection string carries placeholders, not a password.
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("用法：orvobaseie transfer")) << help.out;
    EXPECT_NE(help.out.find(";Uid=USER;Pwd=PASSWORD\"。\n"), std::string::npos) << help.out;
}

// A refused login ends with status 2 and the driver's message; neither the
// wrong nor the real password is printed.
TEST_F(HostTest, RefusedLoginExitsWithTwoAndTheDriversMessage) {
    // The wrong password is "Wrong" followed by the real one. The search for the real password
    // below therefore also catches the wrong one being printed.
    const std::string refused = "Driver={SQL Server};Server=127.0.0.1," + std::to_string(sandbox().port()) +
                                ";Database=" + sharedSource() + ";Uid=sa;Pwd=Wrong" + sandbox().password();
    // Transfer is refused at its target and catalogue at its source, so a login failure on either
    // side is covered.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"transfer", "--source", connectionString(sharedSource()), "--target", refused, "--all"},
             {"catalogue", "--source", refused}}) {
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 2) << args[0];
        EXPECT_NE(outcome.err.find("Login failed for user 'sa'"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.both().find(sandbox().password()), std::string::npos) << outcome.both();
        // No item line may report completion after a refused login.
        EXPECT_EQ(outcome.out.find(kDone), std::string::npos);
    }
}

// --dry-run writes the archive of what would run and changes neither
// database: every table's columns and rows are as before, also where the
// target lacks a column (reported, not added, whatever the answer policy).
// The identity probe reads the target's catalogue.
TEST_F(HostTest, DryRunLeavesBothDatabasesAsTheyWere) {
    load("CliDrySource", AccountSet::Source);
    load("CliDryTarget", AccountSet::Target);
    // The target's t_Exp is rebuilt with FItemID as an identity column and without the source's
    // FNote column. The dry run must report FNote and still leave the table untouched.
    execute("CliDryTarget",
            "DROP TABLE t_Exp\n"
            "CREATE TABLE t_Exp (FItemID int IDENTITY(1, 1) NOT NULL, FNumber varchar(80) NOT NULL, "
            "FName varchar(255) NOT NULL, CONSTRAINT PK_t_Exp PRIMARY KEY (FItemID))");
    // Snapshots are compared whole afterwards, so any change to columns or rows in either database
    // fails the test.
    const std::vector<std::string> sourceBefore = snapshot("CliDrySource");
    const std::vector<std::string> targetBefore = snapshot("CliDryTarget");
    const Outcome outcome =
        run({"transfer", "--source", connectionString("CliDrySource"), "--target", connectionString("CliDryTarget"),
             "--all", "--dry-run", "--add-missing-columns", "yes"});
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    // With --all, each item gets one line ending in the dry-run suffix.
    EXPECT_EQ(itemLines(outcome.out, kScripted).size(), 17u) << outcome.out;
    EXPECT_NE(outcome.out.find("试运行：未执行任何脚本，两个数据库均未改动\n"), std::string::npos);
    EXPECT_EQ(snapshot("CliDrySource"), sourceBefore);
    EXPECT_EQ(snapshot("CliDryTarget"), targetBefore);

    const std::string archiveLabel = "脚本存档：";
    // Exactly one line gives the archive's path. substr drops the label by its byte length, which
    // is the unit std::string counts in, so the multibyte label is handled.
    const std::vector<std::string> archive = linesWith(outcome.out, archiveLabel);
    ASSERT_EQ(archive.size(), 1u) << outcome.out;
    // Read in binary mode so the script's CRLF line ends and its "Go" separators are compared as
    // written.
    std::ifstream in(archive.front().substr(archiveLabel.size()), std::ios::binary);
    const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The target's catalogue decides which tables get identity inserts. t_Supplier gets them and
    // ICBOMChild gets none.
    EXPECT_NE(script.find("\r\nSET IDENTITY_INSERT t_Supplier ON\r\nGo\r\n"), std::string::npos);
    EXPECT_EQ(script.find("SET IDENTITY_INSERT ICBOMChild"), std::string::npos);
    // The script deletes t_Supplier as a whole, then inserts into it.
    EXPECT_NE(script.find("\r\nDelete t_Supplier\r\nGo\r\n"), std::string::npos);
    EXPECT_NE(script.find("\r\nInsert into t_Supplier("), std::string::npos);
    // The column list holds only the three columns the target has, so FNote is left out rather
    // than added.
    EXPECT_NE(script.find("\r\nInsert into t_Exp(FItemID,FNumber,FName)\r\n"), std::string::npos);
    EXPECT_NE(outcome.err.find("系统检测到数据库源的表[t_Exp]中的字段[FNote]\n在目标数据库中的对应表中并不存在！"),
              std::string::npos)
        << outcome.err;
}

// Named by number or by name, an item brings the items it needs, which the
// command names; they run in catalogue order.
TEST_F(HostTest, PrerequisitesAreAddedAndSaid) {
    load("CliNeedTarget", AccountSet::Target);
    // A number and a name pick the same item and must give identical output.
    for (const char* items : {"4", "物料资料"}) {
        const Outcome outcome = run({"transfer", "--source", connectionString(sharedSource()), "--target",
                                     connectionString("CliNeedTarget"), "--items", items, "--dry-run"});
        EXPECT_EQ(outcome.status, 0) << outcome.both();
        // Each added prerequisite is named together with the item that needs it.
        EXPECT_EQ(linesWith(outcome.out, "前置项目"),
                  (std::vector<std::string>{"已自动加入前置项目：8 计量单位（为 4 物料资料 所需）",
                                            "已自动加入前置项目：9 会计科目（为 4 物料资料 所需）"}))
            << outcome.out;
        // Item lines come in catalogue order: 4 first, then its prerequisites 8 and 9.
        EXPECT_EQ(itemLines(outcome.out),
                  (std::vector<std::string>{std::string("物料资料") + kScripted, std::string("计量单位") + kScripted,
                                            std::string("会计科目") + kScripted}));
    }
    // One unknown number in the comma-separated list rejects the whole command with status 2. This
    // happens without --dry-run, and still nothing runs.
    const Outcome unknown = run({"transfer", "--source", connectionString(sharedSource()), "--target",
                                 connectionString("CliNeedTarget"), "--items", "4,99"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("orvobaseie：目录中没有该项目：99\n"), std::string::npos) << unknown.err;
}

// The options step's refusals end the command with status 3 before any
// item runs: versions that differ, and replace mode while the target's
// business part is in use (append is still allowed).
TEST_F(HostTest, RefusalsExitWithThreeBeforeAnythingRuns) {
    load("CliRefuseTarget", AccountSet::Target);
    const std::string side = "[127.0.0.1," + std::to_string(sandbox().port()) + "]";
    // Raising the target to 8.1 makes the source's version lower, which triggers the version
    // refusal.
    execute("CliRefuseTarget", "UPDATE t_SystemProfile SET FValue='8.1' WHERE FCategory='Base' AND FKey='Version'");
    // Only the snapshot's size is compared later, which is enough to show no table gained or lost
    // rows.
    const std::vector<std::string> before = snapshot("CliRefuseTarget");
    Outcome outcome = run({"transfer", "--source", connectionString(sharedSource()), "--target",
                           connectionString("CliRefuseTarget"), "--all"});
    EXPECT_EQ(outcome.status, 3) << outcome.both();
    EXPECT_NE(outcome.err.find("数据库源" + side + "CliSource的版本<(低于)\n目标数据库\"" + side +
                               "CliRefuseTarget的版本\n因此系统不能引入引出基础资料的数据，请重新选择同级版本的数据库"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.out.find(kDone), std::string::npos);

    // The version is restored so that only the second refusal applies. ICClosed set to 1 is what
    // the expected message reports as the business part being in use.
    execute("CliRefuseTarget",
            "UPDATE t_SystemProfile SET FValue='8.0' WHERE FCategory='Base' AND FKey='Version'\n"
            "UPDATE t_SystemProfile SET FValue='1' WHERE FCategory='IC' AND FKey='ICClosed'");
    // No --mode is given, yet the refusal names replace transfer, so replace is the mode used when
    // none is given.
    outcome = run({"transfer", "--source", connectionString(sharedSource()), "--target",
                   connectionString("CliRefuseTarget"), "--items", "10"});
    EXPECT_EQ(outcome.status, 3) << outcome.both();
    EXPECT_NE(outcome.err.find("Orvo工业版的业务部分在目标数据库" + side +
                               "CliRefuseTarget已经启用\n因此用户不能选择数据传输方式:覆盖式传输"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(snapshot("CliRefuseTarget").size(), before.size());

    // The same target and item in append mode pass the options step.
    outcome = run({"transfer", "--source", connectionString(sharedSource()), "--target",
                   connectionString("CliRefuseTarget"), "--items", "10", "--mode", "append", "--dry-run"});
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    EXPECT_EQ(itemLines(outcome.out), std::vector<std::string>{std::string("币别信息") + kScripted});

    // The same database as source and target, named in another letter
    // case, even for a dry run.
    std::string sameAgain = connectionString("clirefusetarget");
    // The lower-case target name must still be recognised as the source database, and the command
    // refuses even for a dry run.
    outcome = run({"transfer", "--source", connectionString("CliRefuseTarget"), "--target", sameAgain, "--items", "10",
                   "--mode", "append", "--dry-run"});
    EXPECT_EQ(outcome.status, 3) << outcome.both();
    EXPECT_NE(outcome.err.find("数据库源与目标数据库是同一个数据库 " + side + "CliRefuseTarget，本次未做任何操作"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(snapshot("CliRefuseTarget").size(), before.size());
}

// The catalogue command installs the default catalogue in a source without
// one and lists its items.
TEST_F(HostTest, CatalogueListsTheItems) {
    // Run on the shared source, which the comment above says has no catalogue until this command
    // installs the default.
    const Outcome outcome = run({"catalogue", "--source", connectionString(sharedSource())});
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    // Only tab-separated lines are kept: one header line followed by the items.
    const std::vector<std::string> lines = linesWith(outcome.out, "\t");
    ASSERT_EQ(lines.size(), 18u) << outcome.out;
    EXPECT_EQ(lines[0], "编号\t名称\t类别\t数据表\t前置项目");
    // Columns are number, name, category, comma-joined tables and comma-joined prerequisites.
    // Index 4 holds item 4 because items follow the header from 1 in order.
    EXPECT_EQ(lines[4], "4\t物料资料\tOrvo系统资料\tt_ICItem,t_Item\t8,9");
    EXPECT_EQ(lines[5], "5\tBOM单\tOrvo系统资料\tICBOM,ICBOMChild,ICBOMCircle,ICBOMGroup\t4");
}

}  // namespace
}  // namespace orvo::test
