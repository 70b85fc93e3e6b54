#pragma once
// Dataset routines of the data modules and forms: cascading delete of a record with
// its nested rows, packet fetching, reopening with a condition, the first empty
// required field, and the grid-view files (.ugs) that keep the column order,
// widths and number formats of each dataset per user and form.
#include "platform/data/DBClient.h"

#include <vector>

namespace vorx {

// The alert log of a failed reopen.
inline constexpr const char* ReopenLogName = "knlBase-103";

// Whether DataSet is a client dataset nested in a dataset field of another.
bool IsNested(kv::TDataSet* DataSet);
// The datasets nested in DataSet's dataset fields, in field order.
std::vector<kv::TDataSet*> NestedDataSets(kv::TDataSet* DataSet);

// Deletes the current row with the rows nested in it (WholeNested on a nested
// dataset: every row of it). With DetachEvents the dataset's AfterDelete,
// AfterScroll, BeforeDelete and BeforeScroll are off meanwhile. True.
bool DeleteRecordCascade(kv::TDataSet* DataSet, bool WholeNested, bool DetachEvents);
// At the end of the fetched rows: the next packet from the server; otherwise the
// last fetched row.
void LastOrNextPacket(kv::TClientDataSet* DataSet);
// Closes the dataset, asks the provider for the rows of Where ("All": no
// condition) in the order OrderBy, and opens it. A failure is written to the alert
// log ReopenLogName and raised again (the dataset stays closed).
void ReopenWithCondition(kv::TClientDataSet* DataSet, const kv::AnsiString& Where,
                         const kv::AnsiString& OrderBy);
// At the end of the fetched rows while browsing: the next packet, with controls
// disabled and DataSource's OnDataChange off.
void FetchNextPacketQuietly(kv::TClientDataSet* DataSet, kv::TDataSource* DataSource);
// The first field of the dataset's entry in List ("cds:F1,F2;cds2:F3") that
// exists, can be written, shows, is a data field and holds only blanks.
bool FindEmptyRequiredField(kv::TDataSet* DataSet, const kv::AnsiString& List, kv::TField*& Field);

// The section of a dataset in a grid-view file: its name, and for a line dataset
// ("CDSBODY" in its name) with BodyIndex 0 or more "_" and the index.
kv::AnsiString GridViewSection(const kv::TDataSet* DataSet, int BodyIndex);
// The grid-view file Name + ".ugs" in the configured grid-view folder, under
// SubFolder when given (loading falls back to the folder itself when the file is
// not in SubFolder). False, touching nothing, for a dataset without a name, or a
// SubFolder or Name holding a path separator or "..".
bool LoadGridView(const kv::AnsiString& SubFolder, const kv::AnsiString& Name,
                  kv::TDataSet* DataSet, int BodyIndex);
// The same for several datasets, the file found and read once; datasets without a
// name are passed over.
bool LoadGridView(const kv::AnsiString& SubFolder, const kv::AnsiString& Name,
                  const std::vector<kv::TDataSet*>& DataSets, int BodyIndex);
bool SaveGridView(const kv::AnsiString& SubFolder, const kv::AnsiString& Name,
                  kv::TDataSet* DataSet, int BodyIndex);
// The same on a given file (a configured or a file-system path). A missing file
// and lines whose numbers do not read are passed over.
void LoadGridViewFile(const kv::AnsiString& FileName, kv::TDataSet* DataSet, int BodyIndex);
void SaveGridViewFile(const kv::AnsiString& FileName, kv::TDataSet* DataSet, int BodyIndex);

} // namespace vorx
