#include "sandbox/server/login.h"

#include <algorithm>
#include <cctype>

#include "sandbox/server/identity.h"
#include "sandbox/server/token_sink.h"
#include "sandbox/tds/packet.h"
#include "sandbox/tds/tokens.h"

namespace orvo::sandbox::server {
namespace {

bool sameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool accepted(const tds::Login7& login, const std::vector<Login>& logins) {
    return std::any_of(logins.begin(), logins.end(), [&](const Login& known) {
        return sameName(known.name, login.userName) && known.password == login.password;
    });
}

std::size_t negotiatedPacketSize(std::uint32_t requested) {
    if (requested == 0) return tds::kDefaultPacketSize;
    return std::clamp<std::size_t>(requested, tds::kMinPacketSize, tds::kMaxPacketSize);
}

void info(tds::ByteWriter& out, std::int32_t number, std::uint8_t state, std::string text, tds::TdsVersion version) {
    sql::ServerMessage message;
    message.number = number;
    message.state = state;
    message.severity = 0;
    message.text = std::move(text);
    tds::encodeMessage(out, messageToken(message), version);
}

// ERROR 18456 and the final DONE of a refused login, after ERRORS.
std::string refusal(const tds::Login7& login, std::vector<sql::ServerMessage> errors, tds::TdsVersion version) {
    sql::ServerMessage failed;
    failed.number = 18456;
    failed.severity = 14;
    failed.text = "Login failed for user '" + login.userName + "'.";
    errors.push_back(failed);
    tds::ByteWriter out;
    for (const auto& error : errors) tds::encodeMessage(out, messageToken(error), version);
    tds::encodeDone(out, tds::Done{.status = tds::done_status::kError}, version);
    return out.take();
}

}  // namespace

LoginOutcome answerLogin(const tds::Login7& login, sql::Engine& engine, const std::vector<Login>& logins) {
    LoginOutcome outcome;
    outcome.version = tds::negotiateVersion(login.tdsVersion);
    outcome.packetSize = negotiatedPacketSize(login.packetSize);
    if (!accepted(login, logins)) {
        outcome.response = refusal(login, {}, outcome.version);
        return outcome;
    }
    sql::OpenResult opened = engine.openSession(login.userName, login.database);
    if (!opened.session) {
        outcome.response = refusal(login, {opened.error.value_or(sql::ServerMessage{})}, outcome.version);
        return outcome;
    }
    outcome.session = std::move(opened.session);
    const std::string& database = outcome.session->database();

    tds::ByteWriter out;
    tds::encodeEnvChange(out, tds::EnvChangeType::Database, database, "master");
    info(out, 5701, 2, "Changed database context to '" + database + "'.", outcome.version);
    tds::encodeCollationChange(out, outcome.session->collation());
    tds::encodeEnvChange(out, tds::EnvChangeType::Language, "us_english", "");
    info(out, 5703, 1, "Changed language setting to us_english.", outcome.version);
    tds::encodeLoginAck(out, tds::LoginAck{.version = outcome.version, .progVersion = kProductVersion});
    if (login.featureExt) tds::encodeFeatureExtAckEmpty(out);
    tds::encodeEnvChange(out, tds::EnvChangeType::PacketSize, std::to_string(outcome.packetSize),
                         std::to_string(tds::kDefaultPacketSize));
    tds::encodeDone(out, tds::Done{}, outcome.version);
    outcome.response = out.take();
    return outcome;
}

}  // namespace orvo::sandbox::server
