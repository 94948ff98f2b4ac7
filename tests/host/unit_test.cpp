// The command line's pieces that need no server: where the connection
// strings come from, masking, and which items a selection takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "host/arguments.h"
#include "host/console.h"
#include "host/selection.h"
#include "tests/support/default_items.h"

namespace orvo::test {
namespace {

using host::Choice;

// Every password attribute is masked up to its end, braced or not, in
// either letter case; CR LF becomes LF.
TEST(Masking, PasswordAttributesAreMasked) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"Driver={SQL Server};Server=h;Uid=sa;Pwd=geheim", "Driver={SQL Server};Server=h;Uid=sa;Pwd=****"},
        {"Uid=sa;PWD=ab;Database=d", "Uid=sa;PWD=****;Database=d"},
        {"Uid=sa;Pwd={a;b}};x};Database=d", "Uid=sa;Pwd=****};x};Database=d"},
        {"User ID=sa;Password=p1;Initial Catalog=d", "User ID=sa;Password=****;Initial Catalog=d"},
        {"'Pwd=x y' refused\r\nnext", "'Pwd=****\nnext"},
        {"NoPwd=kept;pwdx=kept", "NoPwd=kept;pwdx=kept"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::masked(c.text), c.shown) << c.text;
}

// A registered password is masked wherever it appears, also without its
// attribute (a driver that quotes it, a usage error that echoes it).
TEST(Masking, RegisteredPasswordsAreMaskedAnywhere) {
    char program[] = "orvobaseie";
    char source[] = "--source=Driver={SQL Server};Server=h;Uid=sa;Pwd=Sesam0ffne";
    char* argv[] = {program, source, nullptr};
    host::registerSecrets(2, argv);
    EXPECT_EQ(host::masked("login Sesam0ffne failed: xSesam0ffney"), "login **** failed: x****y");
}

// The connection strings' sources: an option's value, a variable, or a
// line of standard input (source first, CR LF taken as a line end); with
// standard input holding them, nothing is asked there unless asked for.
TEST(Arguments, ConnectionStringsAreReadWhereTheOptionsSay) {
    setenv("ORVO_TEST_TARGET", "Server=t;Pwd=fromVariable", 1);
    host::Arguments arguments =
        host::parseArguments({"transfer", "--target-env", "ORVO_TEST_TARGET", "--source", "-", "--all"}, true);
    EXPECT_EQ(arguments.onError, host::OnError::Abort);
    EXPECT_EQ(arguments.addColumns, host::AddColumns::No);
    EXPECT_FALSE(host::passwordOnCommandLine(arguments));
    std::istringstream input("Server=s;Pwd=fromInput\r\nextra\n");
    host::readConnectionStrings(arguments, input);
    EXPECT_EQ(arguments.source, "Server=s;Pwd=fromInput");
    EXPECT_EQ(arguments.target, "Server=t;Pwd=fromVariable");

    arguments = host::parseArguments({"transfer", "--source=-", "--target", "-", "--all", "--on-error", "ask"}, true);
    EXPECT_EQ(arguments.onError, host::OnError::Ask);
    input = std::istringstream("first\nsecond\n");
    host::readConnectionStrings(arguments, input);
    EXPECT_EQ(arguments.source + "|" + arguments.target, "first|second");

    arguments = host::parseArguments({"transfer", "--source", "s", "--target", "t", "--all"}, true);
    EXPECT_EQ(arguments.onError, host::OnError::Ask);
    EXPECT_EQ(arguments.addColumns, host::AddColumns::Ask);
    unsetenv("ORVO_TEST_TARGET");
}

// Row batches go grouped unless told otherwise; 1 sends each alone.
TEST(Arguments, RowsPerBatch) {
    const std::vector<std::string> base = {"transfer", "--source", "s", "--target", "t", "--all"};
    EXPECT_EQ(host::parseArguments(base, false).rowsPerBatch, kDefaultRowsPerBatch);
    EXPECT_GT(kDefaultRowsPerBatch, 1);
    for (const auto& [value, rows] : {std::pair{"1", 1}, std::pair{"500", 500}}) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--rows-per-batch", value});
        EXPECT_EQ(host::parseArguments(args, false).rowsPerBatch, rows);
    }
}

// Only a password written into an option's value is visible to others; the
// ADO form's Password counts too.
TEST(Arguments, PasswordOnTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool visible;
    };
    const Case cases[] = {
        {{"catalogue", "--source", "Server=s;Uid=sa;Pwd=x"}, true},
        {{"catalogue", "--source", "Data Source=s;User ID=sa;Password=x"}, true},
        {{"transfer", "--source", "Server=s", "--target", "Server=t;PWD={a;b}", "--all"}, true},
        {{"catalogue", "--source", "Server=s;Uid=sa;Pwd="}, false},
        {{"catalogue", "--source", "Server=s;Trusted_Connection=yes"}, false},
        {{"catalogue", "--source-env", "Pwd=x"}, false},
        {{"catalogue", "--source", "-"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::passwordOnCommandLine(host::parseArguments(c.args, false)), c.visible) << c.args[2];
}

std::vector<int> addedPositions(const host::Selection& selection) {
    std::vector<int> positions;
    for (const auto& added : selection.added) positions.push_back(added.position);
    return positions;
}

// Needs are followed to the end, whichever positions they name: the needs
// of a needed item are added too, and an item is added once.
TEST(Selection, PrerequisitesOfPrerequisitesAreAdded) {
    struct Case {
        const char* list;
        std::vector<int> chosen;
        std::vector<int> added;
    };
    const Case cases[] = {
        {"4", {4}, {8, 9}},
        {"14", {14}, {1, 4, 8, 9, 10}},
        {"6", {6}, {8, 9}},
        {"9, 8", {8, 9}, {}},
        {" ITEM5 ,item16", {5, 16}, {4, 8, 9, 12}},
        {"7", {7}, {}},
    };
    for (const Case& c : cases) {
        BaseItemArray items = defaultItems();
        const host::Selection selection = host::selectItems(items, Choice::Items, c.list);
        EXPECT_EQ(selection.chosen, c.chosen) << c.list;
        EXPECT_EQ(addedPositions(selection), c.added) << c.list;
    }
    BaseItemArray items = defaultItems();
    const host::Selection fourteen = host::selectItems(items, Choice::Items, "14");
    EXPECT_EQ(fourteen.added[2].position, 8);
    EXPECT_EQ(fourteen.added[2].neededBy, 4);
}

// Needs that name no position are passed over; the kinds choose by
// FSysFlag; a list entry that names no item, or no item at all, is wrong
// usage.
TEST(Selection, KindsAndWrongEntries) {
    BaseItemArray items = defaultItems();
    items(7).FBaseNeed = "x, 0,18, 3";
    EXPECT_EQ(addedPositions(host::selectItems(items, Choice::Items, "7")), std::vector<int>{3});
    EXPECT_EQ(host::selectItems(items, Choice::User, "").chosen, std::vector<int>{17});
    EXPECT_EQ(host::selectItems(items, Choice::System, "").chosen.size(), 16u);
    EXPECT_EQ(host::selectItems(items, Choice::All, "").chosen.size(), 17u);
    for (const char* list : {"18", "0", "item", ",4", ""})
        EXPECT_THROW(host::selectItems(items, Choice::Items, list), host::UsageError) << list;

    host::selectItems(items, Choice::Items, "4");
    for (int i = 1; i <= items.count(); ++i) EXPECT_EQ(items(i).Selected, i == 4 || i == 8 || i == 9 ? -1 : 0) << i;
}

}  // namespace
}  // namespace orvo::test
