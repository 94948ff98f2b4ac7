#include "engine/run_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/db/failure.h"
#include "engine/outcome_text.h"
#include "engine/texts.h"

namespace orvo::engine {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kReportPrefix = "OrvoRun-";

const char* statusName(ItemStatus status) {
    switch (status) {
    case ItemStatus::Done: return "done";
    case ItemStatus::Partial: return "partial";
    case ItemStatus::RolledBack: return "rolledBack";
    case ItemStatus::Refused: return "refused";
    case ItemStatus::Scripted: return "scripted";
    }
    return "";
}

// The whole run in one word: "done" only when every item is.
const char* runStatusName(const RunOutcome& run) {
    if (run.refused) return "refused";
    if (run.interrupted) return "interrupted";
    if (run.clean()) return "done";
    return "incomplete";
}

std::tm utc(Clock::time_point at) {
    const std::time_t t = Clock::to_time_t(at);
    std::tm parts{};
    gmtime_r(&t, &parts);
    return parts;
}

std::tm local(Clock::time_point at) {
    const std::time_t t = Clock::to_time_t(at);
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

std::string formatted(const std::tm& parts, const char* format) {
    char buffer[64];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &parts));
}

std::string isoTime(Clock::time_point at) { return formatted(utc(at), "%Y-%m-%dT%H:%M:%SZ"); }
std::string shownTime(Clock::time_point at) { return formatted(local(at), "%Y-%m-%d %H:%M:%S"); }

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::chrono::milliseconds spent(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

const char* proofName(TableOutcome::Proof proof) {
    switch (proof) {
    case TableOutcome::Proof::Proved: return "proved";
    case TableOutcome::Proof::Failed: return "failed";
    case TableOutcome::Proof::NotChecked: break;
    }
    return "notChecked";
}

const char* proofText(TableOutcome::Proof proof) {
    switch (proof) {
    case TableOutcome::Proof::Proved: return "已核对";
    case TableOutcome::Proof::Failed: return "核对未通过";
    case TableOutcome::Proof::NotChecked: break;
    }
    return "未核对";
}

Json tableJson(const TableOutcome& table) {
    Json failures = Json::array();
    for (const FailedRow& row : table.failures) failures.push_back({{"key", row.key}, {"message", row.message}});
    return {
        {"table", table.table},           {"sourceRows", table.sourceRows}, {"deleted", table.deleted},
        {"inserted", table.inserted},     {"skipped", table.skipped},       {"failed", table.failed},
        {"onlyTarget", table.onlyTarget}, {"failures", failures},           {"columnsLeftOut", table.columnsLeftOut},
        {"proof", proofName(table.proof)}};
}

Json itemJson(const ItemOutcome& item, int position) {
    Json tables = Json::array();
    for (const TableOutcome& table : item.tables) tables.push_back(tableJson(table));
    Json keys = Json::array();
    for (const UntrustedKey& key : item.untrustedKeys)
        keys.push_back({{"name", key.name}, {"table", key.table}, {"rows", key.rows}, {"sampleRows", key.sampleRows}});
    Json statements = Json::array();
    for (const FailedStatement& statement : item.failedStatements)
        statements.push_back({{"statement", statement.statement}, {"message", statement.message}});
    return {{"position", position},
            {"element", item.element},
            {"name", item.name},
            {"status", statusName(item.status)},
            {"statusText", statusText(item)},
            {"committed", item.committed()},
            {"reason", item.reason},
            {"started", isoTime(item.started)},
            {"ended", isoTime(item.ended)},
            {"seconds", seconds(item.started, item.ended)},
            {"tables", tables},
            {"untrustedKeys", keys},
            {"failedStatements", statements}};
}

// TEXT with the five characters that HTML reads as markup escaped.
std::string html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string cell(const std::string& text) { return "<td>" + html(text) + "</td>"; }
std::string cell(std::int64_t number) { return "<td class=\"n\">" + std::to_string(number) + "</td>"; }

// An item's details: why it did not finish cleanly, its failed rows,
// statements and keys.
std::string itemDetails(const ItemOutcome& item) {
    std::string out = "<h3>" + html(item.name) + "：" + html(statusText(item)) + "</h3>\n";
    if (!item.reason.empty()) out += "<p>原因：" + html(item.reason) + "</p>\n";
    for (const TableOutcome& table : item.tables) {
        if (!table.columnsLeftOut.empty()) {
            std::string names;
            for (const std::string& c : table.columnsLeftOut) names += (names.empty() ? "" : "、") + c;
            out += "<p>表 " + html(table.table) + " 未传入的字段：" + html(names) + "</p>\n";
        }
        if (table.failures.empty()) continue;
        out += "<p>表 " + html(table.table) + " 未能传入 " + std::to_string(table.failed) + " 行" +
               (table.failed > static_cast<std::int64_t>(table.failures.size())
                    ? "（列出前 " + std::to_string(table.failures.size()) + " 行）"
                    : std::string()) +
               "：</p>\n<table><tr><th>关键字</th><th>服务器的说明</th></tr>\n";
        for (const FailedRow& row : table.failures) out += "<tr>" + cell(row.key) + cell(row.message) + "</tr>\n";
        out += "</table>\n";
    }
    if (!item.failedStatements.empty()) {
        out += "<p>出错的语句：</p>\n<table><tr><th>语句</th><th>服务器的说明</th></tr>\n";
        for (const FailedStatement& s : item.failedStatements)
            out += "<tr>" + cell(s.statement) + cell(s.message) + "</tr>\n";
        out += "</table>\n";
    }
    for (const UntrustedKey& key : item.untrustedKeys) {
        std::string samples;
        for (const std::string& row : key.sampleRows) samples += (samples.empty() ? "" : "；") + row;
        out += "<p>外键 " + html(key.name) + " 已恢复但未经校验：表 " + html(key.table) + " 有 " +
               std::to_string(key.rows) + " 行不满足它（" + html(samples) + "）</p>\n";
    }
    return out;
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{border:1px solid #bbb;padding:.2em .6em;text-align:left}"
    "td.n{text-align:right}"
    ".attention{border-left:4px solid #c33;padding-left:1em}"
    "tr.bad td{background:#fdecec}";

}  // namespace

std::string reportJson(const RunOutcome& run) {
    const RunTotals totals = totalsOf(run);
    Json items = Json::array();
    int position = 0;
    for (const ItemOutcome& item : run.items) items.push_back(itemJson(item, ++position));
    const Json report = {{"schema", "orvobaseie-run-report/1"},
                         {"program", {{"name", "orvobaseie"}, {"version", ORVO_PROGRAM_VERSION}}},
                         {"preview", run.dryRun},
                         {"status", runStatusName(run)},
                         {"mode", run.mode},
                         {"options", {{"errorPrompts", run.errorPrompts}, {"rowsPerBatch", run.rowsPerBatch}}},
                         {"source", {{"server", run.sourceServer}, {"database", run.sourceDatabase}}},
                         {"target", {{"server", run.targetServer}, {"database", run.targetDatabase}}},
                         {"archive", run.archive.empty() ? Json(nullptr) : Json(run.archive)},
                         {"started", isoTime(run.started)},
                         {"ended", isoTime(run.ended)},
                         {"seconds", seconds(run.started, run.ended)},
                         {"summary",
                          {{"items", run.items.size()},
                           {"done", totals.done},
                           {"partial", totals.partial},
                           {"rolledBack", totals.rolledBack},
                           {"refused", totals.refused},
                           {"scripted", totals.scripted},
                           {"rowsDeleted", totals.deleted},
                           {"rowsInserted", totals.inserted},
                           {"rowsSkipped", totals.skipped},
                           {"rowsFailed", totals.failed}}},
                         {"items", items}};
    return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string reportHtml(const RunOutcome& run) {
    const RunTotals totals = totalsOf(run);
    std::string out = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n<title>";
    out += std::string(run.dryRun ? "基础资料传输预演报告 " : "基础资料传输报告 ") + html(shownTime(run.started));
    out += std::string("</title>\n<style>") + kStyle + "</style></head><body>\n";
    out += std::string("<h1>") + (run.dryRun ? "基础资料传输预演报告" : "基础资料传输报告") + "</h1>\n<table>\n";
    const auto row = [&](const std::string& name, const std::string& value) {
        out += "<tr><th>" + html(name) + "</th>" + cell(value) + "</tr>\n";
    };
    const char* mode = run.mode == "replace"  ? "覆盖"
                       : run.mode == "append" ? "追加"
                       : run.mode == "verify" ? "校验"
                                              : "";
    row("传输方式", mode);
    row("数据库源", "[" + run.sourceServer + "]" + run.sourceDatabase);
    row("目标数据库", "[" + run.targetServer + "]" + run.targetDatabase);
    row("开始时间", shownTime(run.started));
    row("结束时间", shownTime(run.ended));
    row("用时", durationText(spent(run.started, run.ended)));
    row("脚本存档", run.archive.empty() ? "未保留" : run.archive);
    row("程序版本", ORVO_PROGRAM_VERSION);
    out += "</table>\n<h2>概要</h2>\n<p>共 " + std::to_string(run.items.size()) + " 项：完毕 " +
           std::to_string(totals.done) + "，部分 " + std::to_string(totals.partial) + "，回滚 " +
           std::to_string(totals.rolledBack) + "，拒绝 " + std::to_string(totals.refused) +
           (run.dryRun ? "，预演 " + std::to_string(totals.scripted) : std::string()) + "。删除 " +
           std::to_string(totals.deleted) + " 行，插入 " + std::to_string(totals.inserted) + " 行，跳过 " +
           std::to_string(totals.skipped) + " 行，失败 " + std::to_string(totals.failed) + " 行。</p>\n";
    if (run.refused) out += "<p class=\"attention\">本次传输在开始前被拒绝，两个数据库均未改动。</p>\n";
    if (run.interrupted) out += "<p class=\"attention\">用户中断了传输：正在传输的项目已回滚，其后的项目未执行。</p>\n";

    std::string attention;
    for (const ItemOutcome& item : run.items)
        if (item.status != ItemStatus::Done && item.status != ItemStatus::Scripted) attention += itemDetails(item);
    if (!attention.empty()) out += "<h2>需要注意的项目</h2>\n<div class=\"attention\">\n" + attention + "</div>\n";

    out +=
        "<h2>各项目明细</h2>\n<table><tr><th>项目</th><th>状态</th><th>表</th><th>源行数</th><th>删除</th>"
        "<th>插入</th><th>跳过</th><th>失败</th><th>核对</th><th>用时</th></tr>\n";
    for (const ItemOutcome& item : run.items) {
        const std::string status = statusText(item);
        const std::string tr =
            item.status == ItemStatus::Done || item.status == ItemStatus::Scripted ? "<tr>" : "<tr class=\"bad\">";
        if (item.tables.empty())
            out += tr + cell(item.name) + cell(status) +
                   "<td></td><td></td><td></td><td></td><td></td><td></td><td></td>" +
                   cell(durationText(spent(item.started, item.ended))) + "</tr>\n";
        bool first = true;
        for (const TableOutcome& table : item.tables) {
            out += tr + cell(first ? item.name : std::string()) + cell(first ? status : std::string()) +
                   cell(table.table) + cell(table.sourceRows) + cell(table.deleted) + cell(table.inserted) +
                   cell(table.skipped) + cell(table.failed) + cell(proofText(table.proof)) +
                   cell(first ? durationText(spent(item.started, item.ended)) : std::string()) + "</tr>\n";
            first = false;
        }
    }
    out += "</table>\n</body></html>\n";
    return out;
}

namespace {

void writeWhole(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) throw Failure(75, "无法写入报告文件 " + path, "OrvoBaseImpExp");
}

// Deletes the oldest report pairs in FOLDER beyond the newest KEEP: their
// names sort by their start times.
void pruneReports(const std::string& folder, int keep) {
    std::error_code ignored;
    std::vector<std::filesystem::path> jsons;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kReportPrefix) && entry.path().extension() == ".json") jsons.push_back(entry.path());
    }
    if (static_cast<int>(jsons.size()) <= keep) return;
    std::sort(jsons.begin(), jsons.end());
    for (std::size_t i = 0; i + static_cast<std::size_t>(keep) < jsons.size(); ++i) {
        std::filesystem::remove(jsons[i], ignored);
        std::filesystem::remove(std::filesystem::path(jsons[i]).replace_extension(".html"), ignored);
    }
}

}  // namespace

void writeReportJson(const RunOutcome& run, const std::string& path) { writeWhole(path, reportJson(run)); }

ReportFiles writeRunReport(const RunOutcome& run, const std::string& folder, int keep) {
    const std::string stem = folder + kReportPrefix + formatted(local(run.started), "%Y%m%d-%H%M%S");
    std::string unique = stem;
    for (int n = 2; std::filesystem::exists(unique + ".json"); ++n) unique = stem + "-" + std::to_string(n);
    ReportFiles files{unique + ".json", unique + ".html"};
    writeWhole(files.html, reportHtml(run));
    writeWhole(files.json, reportJson(run));
    pruneReports(folder, keep);
    return files;
}

}  // namespace orvo::engine
