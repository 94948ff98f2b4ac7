// The catalogue of transferable base data: the table t_SysBaseImpExp in
// the source database, installed with its default rows when missing, and
// loaded into the shared BaseItems array. Runs on the user-interface thread
// and reports through ShowMessage; nothing throws to the caller.
#pragma once

#include <optional>
#include <string>

#include "core/db/recordset.h"

namespace orvo {

// Makes sure the catalogue exists in SourceConn's database (installing it
// when the table or its column FMasterIdtKey is missing) and returns its
// rows in FInterID order. Any failure: one message, nothing returned.
std::optional<db::Recordset> OpenCatalogue();

// Why ROWS (the catalogue's rows) cannot be loaded whole into BaseItems,
// whose index and FInterID are 16-bit: more than 32,767 rows, or an
// FInterID outside -32,768..32,767. Nothing when they fit. Leaves ROWS at
// its first row; throws Failure when a row cannot be read.
std::optional<std::string> CatalogueRefusal(db::Recordset& rows);

// Writes the installation script to AppFolder, runs it on SourceConn and
// deletes it. Each step is guarded on its own; reports nothing itself.
void InstallCatalogue();

// Replaces BaseItems with ROWS (rewound first), trimming texts, NULL as an
// empty text, every selection flag 0. A field that cannot be read or
// converted keeps its initial value.
void LoadBaseItems(db::Recordset& rows);

}  // namespace orvo
