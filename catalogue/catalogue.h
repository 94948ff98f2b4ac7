// The catalogue of transferable base data: the table t_SysBaseImpExp in
// the source database, installed with its default rows when missing, and
// loaded into the shared BaseItems array. Runs on the user-interface thread
// and reports through ShowMessage; nothing throws to the caller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/db/recordset.h"

namespace orvo {

// Where the rows that OpenCatalogue returned come from.
struct CatalogueOrigin {
    enum class Kind {
        Stored,     // the source's catalogue as it stands
        Installed,  // the source had none; the default one was installed
        Replaced,   // an older layout (no FMasterIdtKey) was replaced by the default one
        Defaults,   // the source's is missing or older and was left alone: the default rows, in memory
    };
    Kind kind = Kind::Stored;
    // The source holds a catalogue of the older layout (Replaced, Defaults).
    bool olderLayout = false;
    // That catalogue's items as "FInterID FName" (as far as readable).
    std::vector<std::string> olderItems;
};

// Asked before the source is written, with what would be done (Installed,
// or Replaced with the older items); false leaves the source as it is.
using InstallConsent = std::function<bool(const CatalogueOrigin& planned)>;

// Makes sure the catalogue exists in SourceConn's database (installing it
// when the table or its column FMasterIdtKey is missing) and returns its
// rows in FInterID order. With INSTALL false (a dry run) it writes nothing:
// a missing or older catalogue gives the default rows, in memory. CONSENT,
// when given, is asked before installing; a refusal returns nothing, writes
// nothing and shows nothing. ORIGIN, when given, learns which. Any
// failure: one message, nothing returned.
std::optional<db::Recordset> OpenCatalogue(bool install = true, CatalogueOrigin* origin = nullptr,
                                           const InstallConsent& consent = {});

// The default catalogue's seventeen rows, as the installation script
// inserts them, as a record set in memory.
db::Recordset DefaultCatalogueRows();

// Why ROWS (the catalogue's rows) cannot be loaded whole into BaseItems,
// whose index and FInterID are 16-bit: more than 32,767 rows, or an
// FInterID outside -32,768..32,767. Nothing when they fit. Leaves ROWS at
// its first row; throws Failure when a row cannot be read.
std::optional<std::string> catalogueRefusal(db::Recordset& rows);

// Writes the installation script to AppFolder, runs it on SourceConn and
// deletes it. Each step is guarded on its own; reports nothing itself.
void InstallCatalogue();

// Replaces BaseItems with ROWS (rewound first), trimming texts, NULL as an
// empty text, every selection flag 0. A field that cannot be read or
// converted keeps its initial value.
void LoadBaseItems(db::Recordset& rows);

}  // namespace orvo
