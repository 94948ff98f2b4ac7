#include <gtest/gtest.h>

#include "core/orvo_bie.h"

namespace orvo {
namespace {

TEST(SharedState, StartsEmpty) {
    OrvoBIE state;
    EXPECT_TRUE(state.ServerList.empty());
    EXPECT_FALSE(state.ServerListLoaded);
    EXPECT_EQ(state.SourceConn, nullptr);
    EXPECT_EQ(state.TargetConn, nullptr);
    EXPECT_EQ(state.ErrorFlag, 0);
    EXPECT_EQ(state.BaseItems.count(), 0);
    EXPECT_FALSE(state.Options.ShowErr);
    EXPECT_TRUE(state.AppFolder.empty() && state.DbFilePath.empty() && state.SourceInfo.Server.empty());
}

TEST(SharedState, WizardCreationRenewsConnectionsAndServerListOnly) {
    OrvoBIE state;
    state.renewAtWizardCreation();
    db::Connection* firstSource = state.SourceConn.get();
    state.ServerList[0] = "ERP01";
    state.ServerListLoaded = true;
    state.ServerListFilled = true;
    state.AppFolder = "/opt/orvo/";
    state.DbFilePath = "/opt/orvo/OrvoBaseIE.Sql";
    state.ErrorFlag = -1;
    state.Options.AppendMode = true;
    state.SourceInfo.Database = "AIS20010101";
    state.BaseItems.resize(3);
    state.BaseItems(3).FName = "物料";

    state.renewAtWizardCreation();

    ASSERT_NE(state.SourceConn, nullptr);
    ASSERT_NE(state.TargetConn, nullptr);
    EXPECT_NE(state.SourceConn.get(), firstSource);
    for (const auto* c : {state.SourceConn.get(), state.TargetConn.get()}) {
        EXPECT_EQ(c->State(), db::adStateClosed);
        EXPECT_EQ(c->CursorLocation(), db::adUseClient);
    }
    EXPECT_TRUE(state.ServerList.empty());
    EXPECT_FALSE(state.ServerListFilled);
    EXPECT_TRUE(state.ServerListLoaded);
    EXPECT_EQ(state.AppFolder, "/opt/orvo/");
    EXPECT_EQ(state.DbFilePath, "/opt/orvo/OrvoBaseIE.Sql");
    EXPECT_EQ(state.ErrorFlag, -1);
    EXPECT_TRUE(state.Options.AppendMode);
    EXPECT_EQ(state.SourceInfo.Database, "AIS20010101");
    EXPECT_EQ(state.BaseItems(3).FName, "物料");
}

TEST(SharedState, BaseItemsCountFromOne) {
    BaseItemArray items;
    items.resize(2);
    items(1).FInterID = 1;
    items(2).FInterID = 2;
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(items(2).FInterID, 2);
    EXPECT_THROW(items(0), std::out_of_range);
    EXPECT_THROW(items(3), std::out_of_range);
}

}  // namespace
}  // namespace orvo
