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
// Returns 0, or 1 when an export failed (the others still run).
int ExportThroughLibrary(TRlCustomReport& report, const std::string& outDir,
                         const std::string& baseName, const std::set<std::string>& only);

// The product sheets of a catalogue database and the letterhead.
int ExportSheets(const std::string& dbFile, const std::string& outDir, const std::set<std::string>& only);
