// SQL Server's errors as the engine raises them, and their texts in one place.
//
// Error policy, as SQL Server's (the table of every number, with the
// evidence, heads tests/sandbox/sql/error_classes.test):
//  - a batch that does not parse (102, 156, 105, 113, the sandbox's own
//    "does not support") or whose statements do not compile against tables
//    that exist when it starts (207, 209, 4104, 109/110/213, 206, ...) runs
//    nothing;
//  - a statement on a table that does not exist yet is compiled when it
//    runs; 208 there, and compile errors found then, end the batch and
//    leave the transaction open;
//  - conversion failures (245, 241, 8114, ...) end the batch and roll back
//    the open transaction;
//  - everything else (515, 2627, 8152, 544, 8115, 8134, 2714, 3701, ...)
//    fails its statement, which is rolled back as a whole, and the batch
//    goes on; under SET XACT_ABORT ON these end the batch and roll back
//    the transaction too;
//  - any error inside a trigger ends the batch and rolls back the
//    transaction (triggers run with XACT_ABORT ON).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sandbox/types/error.h"

namespace orvo::sandbox::sql {

// How far an error reaches, as SQL Server decides per error number.
enum class ErrorScope : std::uint8_t {
    Statement,    // the statement is rolled back, the batch goes on
    Batch,        // a compile error: the batch ends, the transaction stays
    Transaction,  // the batch ends and the open transaction is rolled back
};

// A T-SQL error raised while a statement compiles or runs.
class SqlException : public std::runtime_error {
public:
    // Carries ERROR of sandbox_types, with the scope SQL Server gives its number.
    explicit SqlException(const sandbox::SqlError& error);

    SqlException(std::int32_t number, std::string text, ErrorScope scope = ErrorScope::Statement,
                 std::uint8_t severity = 16, std::uint8_t state = 1)
        : std::runtime_error(text),
          number(number),
          text(std::move(text)),
          scope(scope),
          severity(severity),
          state(state) {}

    std::int32_t number;
    std::string text;
    ErrorScope scope;
    std::uint8_t severity;
    std::uint8_t state;
    std::int32_t line = 0;  // 0: the line of the statement
    bool raised = false;    // by RAISERROR: SET XACT_ABORT ON does not make it end the transaction
    // The message SQL Server sends right after this one for the same
    // failure ("Could not create constraint. See previous errors.").
    std::shared_ptr<const SqlException> followedBy;

    // This error with FOLLOW_UP reported after it.
    SqlException then(const SqlException& followUp) const;
};

// Number of the sandbox's own error for T-SQL it does not implement.
inline constexpr std::int32_t kUnsupportedError = 50000;

// How far SQL Server lets an error of sandbox_types reach: conversion
// failures end the batch and the transaction, type checks are compile
// errors, overflow and divide by zero end only the statement.
ErrorScope scopeOf(std::int32_t number);

namespace errors {

SqlException syntax(std::string_view near);            // 102
SqlException syntaxKeyword(std::string_view keyword);  // 156
SqlException unsupported(std::string_view what);       // the sandbox's own
// The sandbox's own: a failed statement could not be taken back, so the
// transaction was rolled back; ends the batch.
SqlException undoFailed(std::string_view why);
SqlException invalidDateFormat(std::string_view order);                                        // 2741
SqlException invalidColumn(std::string_view column);                                           // 207
SqlException invalidObject(std::string_view name);                                             // 208
SqlException unknownDatabase(std::string_view name);                                           // 911
SqlException databaseExists(std::string_view name);                                            // 1801
SqlException cannotDropDatabase(std::string_view name);                                        // 3701
SqlException databaseInUse(std::string_view name);                                             // 3702
SqlException objectExists(std::string_view name);                                              // 2714
SqlException cannotDropTable(std::string_view name);                                           // 3701
SqlException nullNotAllowed(std::string_view column, std::string_view table, bool update);     // 515
SqlException duplicateKey(bool primary, std::string_view constraint, std::string_view table);  // 2627
SqlException statementTerminated();                                                            // 3621, an INFO
SqlException explicitIdentity(std::string_view table);                                         // 544
SqlException identityRequired(std::string_view table);                                         // 545
SqlException noIdentity(std::string_view table);                                               // 8106
SqlException identityInsertElsewhere(std::string_view onTable, std::string_view table);        // 8107
SqlException timestampInsert();                                                                // 273
SqlException timestampUpdate();                                                                // 272
SqlException cannotFindObject(std::string_view name);                                          // 4701
SqlException systemDatabase(std::string_view name);                                            // 3708
SqlException invalidCollation(std::string_view name);                                          // 448
SqlException invalidOperand(std::string_view type, std::string_view op);                       // 8117
SqlException valueCountMismatch();                                                             // 213
SqlException tooManyValues();                                                                  // 110
SqlException tooFewValues();                                                                   // 109
SqlException selectTooFew();                                                                   // 120
SqlException selectTooMany();                                                                  // 121
SqlException subqueryColumns();                                                                // 116
SqlException subqueryValues();                                                                 // 512
SqlException aggregateOfSubquery();                                                            // 130
SqlException orderByInSubquery();                                                              // 1033
SqlException subqueryNotAllowed();                                                             // 1046
SqlException ambiguousColumn(std::string_view column);                                         // 209
SqlException sameExposedName(std::string_view name);                                           // 1013
SqlException correlationNameTwice(std::string_view name);                                      // 1011
SqlException numberOutOfRange(std::string_view text);                                          // 1007
SqlException floatOutOfRange(std::string_view text);                                           // 168
SqlException duplicateColumn(std::string_view column, std::string_view table);                 // 2705
SqlException columnListedTwice(std::string_view column);                                       // 264
SqlException identityUpdate(std::string_view column);                                          // 8102
SqlException orderByPosition(std::int64_t position);                                           // 108
SqlException invalidColumnPrefix(std::string_view name);                                       // 4104
SqlException keyColumnMissing(std::string_view column, std::string_view table);                // 1911
SqlException multiplePrimaryKeys(std::string_view table);                                      // 8110
SqlException nullableKey(std::string_view column, std::string_view table);                     // 8111
SqlException identityType(std::string_view column);                                            // 2749
SqlException multipleIdentity(std::string_view table);                                         // 2744
SqlException noStarWithoutFrom();                                                              // 263
SqlException aggregateInWhere();                                                               // 147
SqlException aggregateMix(std::string_view column);                                            // 8120
SqlException havingNotAggregated(std::string_view column);                                     // 8121
SqlException unionColumnCount();                                                               // 205
SqlException unionOrderBy();                                                                   // 104
SqlException aggregateInGroupBy();                                                             // 144
SqlException orderByNotAggregated(std::string_view column);                                    // 8127
SqlException caseOfNullsOnly();                                                                // 8133
// 18054: RAISERROR of message NUMBER, which no sp_addmessage added.
SqlException noSuchMessage(std::int64_t number, std::int64_t severity, std::int64_t state);
SqlException breakOutsideLoop();                               // 135
SqlException continueOutsideLoop();                            // 136
SqlException unknownFunction(std::string_view name);           // 195
SqlException argumentCount(std::string_view name, int count);  // 174
// 174, or 189 for a function that takes from MIN to MAX arguments.
SqlException argumentCount(std::string_view name, int min, int max);
SqlException invalidSubstringLength();
SqlException undeclaredVariable(std::string_view name);     // 137
SqlException variableDeclaredTwice(std::string_view name);  // 134
SqlException assignmentWithRetrieval();                     // 141
SqlException commitWithoutBegin();                          // 3902
SqlException rollbackWithoutBegin();                        // 3903
SqlException noSavepoint(std::string_view name);            // 6401
SqlException saveWithoutTransaction();                      // 628
// 103, for a name longer than MAX characters; the text shows its first MAX.
SqlException identifierTooLong(std::string_view name, std::size_t max);
SqlException notInTransaction(std::string_view statement);  // 226              // 536
SqlException notFirstInBatch(std::string_view statement);   // 111
SqlException nestingLimit();                                // 217
// A transaction statement in a trigger: for a ROLLBACK of the whole
// transaction (ROLLBACK), 3609, which ends the batch and the transaction
// with the firing statement; the others are not run.
SqlException transactionStatementInTrigger(bool rollback);
SqlException nestedTooDeeply();                                                    // 191
SqlException adHocUpdate();                                                        // 259
SqlException logicalTableUpdate();                                                 // 286
SqlException cannotDropTrigger(std::string_view name);                             // 3701
SqlException invalidForOperation(std::string_view name);                           // 8197
SqlException alterMissingTable(std::string_view name);                             // 4902
SqlException triggerNotOnTable(std::string_view trigger, std::string_view table);  // 4920

// Which statement met a foreign key, and from which side: the referencing
// rows (FOREIGN KEY) or the referenced ones (REFERENCE).
enum class ConflictSide : std::uint8_t { ForeignKey, Reference };
// 547; SAME_TABLE for a key that references its own table; COLUMN is
// empty for a key over several columns.
SqlException foreignKeyConflict(std::string_view statement, ConflictSide side, bool sameTable,
                                std::string_view constraint, std::string_view database, std::string_view table,
                                std::string_view column);
// 547 for a CHECK constraint; COLUMN is empty for a table constraint.
SqlException checkConflict(std::string_view statement, std::string_view constraint, std::string_view database,
                           std::string_view table, std::string_view column);
SqlException checkReadsOtherColumn(std::string_view column, std::string_view table);  // 8141
SqlException noCandidateKey(std::string_view table, std::string_view constraint);     // 1776 + 1750
SqlException foreignKeyTable(std::string_view constraint, std::string_view table);    // 1767 + 1750
SqlException foreignKeyColumn(std::string_view constraint, std::string_view column, std::string_view table,
                              bool referenced);  // 1769 or 1770, + 1750
SqlException foreignKeyType(std::string_view referencedColumn, std::string_view column,
                            std::string_view constraint);                                                // 1778 + 1750
SqlException foreignKeyColumnCount(std::string_view table);                                              // 8139 + 1750
SqlException constraintNotCreated(SqlException cause);                                                   // CAUSE + 1750
SqlException referencedTable(std::string_view name);                                                     // 3726
SqlException truncateReferenced(std::string_view name);                                                  // 4712
SqlException notAConstraint(std::string_view name);                                                      // 3728 + 3727
SqlException constraintMissing(std::string_view name);                                                   // 4917 + 4916
SqlException columnNotAddable(std::string_view column, std::string_view table);                          // 4901
SqlException keyReferenced(std::string_view key, std::string_view table, std::string_view foreignKey);   // 3725 + 3727
SqlException duplicateKeyFound(std::string_view table, std::string_view index, std::string_view value);  // 1505
SqlException notToggleable(std::string_view name);                                                       // 11415 + 4916
SqlException notAParameter(std::string_view parameter, std::string_view procedure);                      // 8145
SqlException tooManyArguments(std::string_view procedure);                                               // 8144
SqlException procedureNotFound(std::string_view name);                                                   // 2812
SqlException duplicateIndexKey(std::string_view index, std::string_view table);                          // 2601
SqlException objectNotFound(std::string_view name);                                                      // 1088
SqlException invalidKeyColumn(std::string_view column, std::string_view table);                          // 1919
SqlException columnListedTwiceInIndex(std::string_view column);                                          // 1909
SqlException indexExists(std::string_view index, std::string_view table);                                // 1913
SqlException secondClusteredIndex(std::string_view table, std::string_view existing);                    // 1902
SqlException cannotDropIndex(std::string_view name);                                                     // 3701
SqlException constraintIndex(std::string_view name, bool primary);                                       // 3723
SqlException alterColumnMissing(std::string_view column, std::string_view table);                        // 4924
SqlException columnDependency(std::string_view object, std::string_view column);                         // 5074 + 4922
SqlException lockTimeout();                                                                              // 1222

}  // namespace errors

}  // namespace orvo::sandbox::sql
