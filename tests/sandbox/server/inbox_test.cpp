// The hand-over between a connection's reader and its batch thread: the
// reader waits for room by polling the inbox's descriptor beside its socket,
// so a take must make that descriptor readable at once (a missed wake-up
// would stall every request until the poll timed out).
#include <poll.h>

#include <gtest/gtest.h>

#include "sandbox/server/inbox.h"

namespace orvo::sandbox::server {
namespace {

bool takenSignalled(const Inbox& inbox) {
    pollfd ready{inbox.takenFd(), POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN);
}

TEST(Inbox, EveryTakeAndTheCloseWakeAWaitingReader) {
    Inbox inbox;
    EXPECT_FALSE(takenSignalled(inbox));
    inbox.push(Message{});
    EXPECT_FALSE(inbox.empty());
    EXPECT_FALSE(takenSignalled(inbox));

    ASSERT_TRUE(inbox.pop());
    EXPECT_TRUE(inbox.empty());
    EXPECT_TRUE(takenSignalled(inbox));
    inbox.drainTaken();
    EXPECT_FALSE(takenSignalled(inbox));

    inbox.push(Message{});
    inbox.close();
    EXPECT_TRUE(takenSignalled(inbox));
    EXPECT_FALSE(inbox.pop());
}

}  // namespace
}  // namespace orvo::sandbox::server
