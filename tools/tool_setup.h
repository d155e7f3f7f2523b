#pragma once
// What the command-line tools share: starting the export modules as the application does,
// and saving a report through the filter library.
#include "base/ansistring.h"

#include <set>
#include <string>

class TRlCustomReport;

// The export settings object with the eight kinds, then the text and CSV filters.
void StartExportModules();

// Saves the (prepared) report through every library entry whose extension is in `only`
// (all when empty) as OUTDIR/<baseName>.<extension>, printing one line per file written.
// Returns the tool's exit code: 0; 1 when an export failed (the others still run); 2 when
// `only` names an extension no format has (nothing is exported).
int ExportThroughLibrary(TRlCustomReport& report, const std::string& outDir,
                         const std::string& baseName, const std::set<std::string>& only);

// The product sheets of a catalogue database and the letterhead. Exit codes as above; 1
// also when DBFILE is missing or a report could not be made from it.
int ExportSheets(const std::string& dbFile, const std::string& outDir, const std::set<std::string>& only);
