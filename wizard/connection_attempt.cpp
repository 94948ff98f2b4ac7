#include "wizard/connection_attempt.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "core/db/connection.h"
#include "core/orvo_bie.h"
#include "qtui/wait_pointer.h"
#include "wizard/texts.h"

namespace orvo::wizard {

// What the worker hands over, under its mutex.
struct Handover {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    AttemptOutcome outcome;
    std::exception_ptr error;  // anything but a Failure: a fault, rethrown on the form's thread
};

namespace {

// How long a wait goes without its box (most logins end sooner), and how
// often the form looks for the worker's outcome.
constexpr int kBoxDelayMs = 400;
constexpr int kPollMs = 20;
// How long closing the wizard waits for the workers of cancelled attempts.
constexpr int kAbandonedWaitMs = 5000;

// The worker's whole job. Owns CONNECTION and closes it before it reports.
void attempt(std::unique_ptr<db::Connection> connection, const std::string& connectionString, const std::string& query,
             Handover& handover) {
    AttemptOutcome outcome;
    std::exception_ptr error;
    try {
        connection->Open(connectionString, "", "");
        if (!query.empty())
            for (db::Recordset rows = connection->Execute(query); !rows.Eof(); rows.MoveNext())
                outcome.names.push_back(rows.Fields(std::size_t{0}).Value().toText());
        outcome.kind = AttemptOutcome::Kind::Done;
    } catch (const Failure& failure) {
        outcome.kind = AttemptOutcome::Kind::Failed;
        outcome.failure = failure;
    } catch (...) {
        error = std::current_exception();
    }
    connection.reset();
    const std::lock_guard lock(handover.mutex);
    handover.outcome = std::move(outcome);
    handover.error = error;
    handover.finished = true;
    handover.done.notify_all();
}

bool finished(Handover& handover) {
    const std::lock_guard lock(handover.mutex);
    return handover.finished;
}

}  // namespace

ConnectionAttempts::~ConnectionAttempts() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAbandonedWaitMs);
    for (Abandoned& abandoned : abandoned_) {
        std::unique_lock lock(abandoned.handover->mutex);
        if (abandoned.handover->done.wait_until(lock, deadline, [&] { return abandoned.handover->finished; })) {
            lock.unlock();
            abandoned.worker.join();
        } else {
            abandoned.worker.detach();
        }
    }
}

AttemptOutcome ConnectionAttempts::run(QWidget* window, const std::string& connectionString, const std::string& query,
                                       const QString& waitText) {
    // Made here: the connection takes the shared state's timeouts, which
    // only this thread reads.
    std::unique_ptr<db::Connection> connection = newClientConnection();
    auto handover = std::make_shared<Handover>();
    std::thread worker([handover, connection = std::move(connection), connectionString, query]() mutable {
        attempt(std::move(connection), connectionString, query, *handover);
    });

    const qtui::ScopedWaitPointer pointer;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished(*handover)) loop.exit(0);
    });
    poll.start(kPollMs);
    QTimer::singleShot(kBoxDelayMs, &loop, [&] { loop.exit(1); });
    bool cancelled = false;
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 0 && !finished(*handover)) {
        QProgressDialog box(waitText, QString::fromUtf8(texts::kCancelWait), 0, 0, window);
        box.setObjectName(QStringLiteral("dlgConnecting"));
        box.setWindowTitle(QString::fromUtf8(texts::kCaption));
        box.setWindowModality(Qt::WindowModal);
        box.setAutoReset(false);
        box.setAutoClose(false);
        QObject::connect(&box, &QProgressDialog::canceled, &loop, [&] { loop.exit(1); });
        box.show();
        cancelled = loop.exec() != 0;
    }
    if (cancelled) {
        abandoned_.push_back({std::move(worker), handover});
        return {};
    }
    worker.join();
    if (handover->error) std::rethrow_exception(handover->error);
    return std::move(handover->outcome);
}

}  // namespace orvo::wizard
