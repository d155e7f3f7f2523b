#pragma once
// TDataSet: a cursor over the records of one table with the class library's record
// operations (navigation, locate, insert/edit/post/cancel/delete with a state), an
// equality filter and an order. It also is the report engine's data set: fields by name
// give their text in the report's single-byte encoding and a picture field its bytes.
//
// The scalar fields of the selected records are held in memory; pictures are read from
// the file when asked for, so a catalogue of many photos stays small in memory.
#include "base/ansistring.h"
#include "base/object.h"
#include "data/database.h"
#include "data/decimal.h"
#include "data/field.h"
#include "data/tabledef.h"
#include "report/rl_dataset.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class TDataSet;
class TDataSource;
class TPicture;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

struct TLocateOptions {
    bool CaseInsensitive = false;
    bool PartialKey = false;  // the field's value starts with the searched text
};

class TDataSet : public TObject, public IRlDataSet {
public:
    TDataSet(TDatabase& db, const TTableDef& def);
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    AnsiString ClassName() const override { return "TDataSet"; }
    const TTableDef& TableDef() const { return def_; }
    TDatabase& Database() const { return db_; }

    // Reads the records. Open on an open data set does nothing; Refresh reads them again
    // and stays on the same record when it is still there.
    void Open();
    void Close();
    void Refresh();
    // Reads the records again when the file has changed since they were read (another
    // window's data set or another program wrote to it), unless a record is being edited;
    // true when it did.
    bool RefreshIfChanged();
    bool Active() const override { return state_ != TDataSetState::dsInactive; }
    TDataSetState State() const { return state_; }

    // Only the records whose field equals the value (in the field's own form: "True").
    // Takes effect at once on an open data set.
    void SetFilter(const std::string& fieldName, const std::string& valueUtf8);
    void ClearFilter();
    bool Filtered() const { return filterField_ >= 0; }
    // The order of the records (text ignoring case); the table's default when unset.
    void SetOrder(const std::string& fieldName);

    // Navigation. Moving while editing posts the record first.
    void First() override;
    void Prior();
    void Next() override;
    void Last();
    bool Bof() const { return bof_; }
    bool Eof() const override { return eof_; }
    bool IsEmpty() const { return rows_.empty(); }
    int RecordCount() const { return int(rows_.size()); }
    // 1-based; 0 when empty.
    int RecNo() const { return rows_.empty() ? 0 : cursor_ + 1; }
    void SetRecNo(int recNo);
    // The current record's key (its row id); 0 while inserting or empty.
    std::int64_t Key() const;
    // Goes to the first record whose field matches; false (and no move) when none.
    bool Locate(const std::string& fieldName, const std::string& valueUtf8,
                TLocateOptions options = {});
    // Goes to the first record, in the data set's order, whose field begins with `prefix`,
    // ignoring the case of ASCII letters as the store compares texts; false (and no move,
    // no post) when none. The field must be the text field the data set is ordered by: the
    // store's index on it finds the record without reading the table. A record being
    // edited is posted before moving away from it.
    bool LocatePrefix(const std::string& fieldName, const std::string& prefixUtf8);

    // Fields.
    int FieldCount() const { return int(fields_.size()); }
    TField& Fields(int i) { return *fields_.at(std::size_t(i)); }
    // EDatabaseError when the table has no such field.
    TField& FieldByName(const std::string& name);
    const TField& FieldByName(const std::string& name) const;
    TField* FindField(const std::string& name);

    // Record operations. Post writes in one transaction: a failure (a rule broken, a
    // locked file) raises and leaves the record in its edit state with its changes.
    void Insert();
    void Append() { Insert(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return modified_; }
    // Posts when editing (the class library's CheckBrowseMode).
    void CheckBrowseMode();

    // The report engine's view: texts in Windows-1252 (a picture field has none), a
    // picture field's image-file bytes.
    bool HasField(const AnsiString& name) const override;
    AnsiString FieldText(const AnsiString& name) const override;
    std::string FieldBytes(const AnsiString& name) const override;
    // Stands for the record's stored picture as it was when the records were last read or
    // run through from First (as their texts are): the same id again means nothing has been
    // written to the file since, here or by another program. None while editing.
    std::optional<TRlBytesId> FieldBytesId(const AnsiString& name) const override;
    // Read on a read-only connection of its own to the very file opened; none while a
    // transaction of this connection is open, as it may hold changes others cannot see.
    std::optional<TRlBytesAhead> FieldBytesAhead(const AnsiString& name, int from, int count) const override;

    // A number that changes whenever what the fields read may have changed: another
    // record, the records read again, an edit, a change of state. Adapters that compute
    // texts from the current record keep them while it stays the same.
    std::uint64_t RecordVersion() const { return version_; }

private:
    friend class TField;
    friend class TDataSource;

    struct TRow {
        std::int64_t Key = 0;
        std::vector<std::optional<std::string>> Values;  // a picture's format for pictures
    };
    struct TPendingPicture {
        bool Changed = false;
        std::optional<std::string> Bytes;
    };

    const TRow* CurrentRow() const;
    const std::optional<std::string>& Value(int field) const;
    void SetValue(int field, std::optional<std::string> value);
    void SetPicture(int field, std::optional<std::string> bytes, std::optional<std::string> format);
    // The record's picture bytes; `keep` holds them for the next ask while the record
    // stays the same (bound controls show the photo again and again).
    std::string PictureBytes(int field, bool keep = true) const;
    // The index of a field the report engine names, found once per name.
    int ReportFieldIndex(const AnsiString& name) const;
    // The same for a picture field; -1 for any other.
    int ReportPictureIndex(const AnsiString& name) const;
    void RequireEditing() const;
    void RequireActive() const;

    void Load(std::int64_t stayOnKey, int stayOnIndex);
    // The columns of a row, the filter's condition and the order, for all rows or one key.
    std::string SelectSql(bool oneKey = false) const;
    int BindFilter(TStatement& st) const;
    TRow ReadRow(TStatement& st) const;
    // After this data set wrote the record `key` (moved from `oldIndex`, -1 when new):
    // that row alone is read again and placed where the order puts it, so a save costs the
    // same in a large table as in a small one. The whole table is read again instead when
    // another writer changed the file since it was read.
    void PlaceWrittenRow(std::int64_t key, int oldIndex, bool fresh, std::uint64_t stampBefore);
    // Strict weak order of the rows as SelectSql sorts them.
    bool RowLess(const TRow& a, const TRow& b) const;
    // The index of the row with this key and order value; -1 when not held.
    int FindRow(std::int64_t key, const std::optional<std::string>& orderValue) const;
    void WriteRecord();
    void Validate() const;
    void SetState(TDataSetState state);
    void GoTo(int index);

    // Notifications to the data sources.
    void NotifyActive();
    void NotifyState();
    void NotifyDataSet();
    void NotifyScrolled();
    void NotifyField(TField* field);
    void NotifyUpdateData();
    void AddSource(TDataSource* s);
    void RemoveSource(TDataSource* s);

    TDatabase& db_;
    const TTableDef& def_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<TRow> rows_;
    int cursor_ = 0;
    bool bof_ = true, eof_ = true;
    TDataSetState state_ = TDataSetState::dsInactive;
    TRow edit_;
    std::vector<TPendingPicture> pendingPictures_;
    bool modified_ = false;
    int filterField_ = -1;
    std::string filterValue_;
    int orderField_ = -1;
    // The photo read last, for the record and field it belongs to.
    mutable std::int64_t cachedKey_ = -1;
    mutable int cachedField_ = -1;
    mutable std::string cachedBytes_;
    // The query of each picture field's bytes ("" for other fields).
    std::vector<std::string> pictureSql_;
    // The table's fields are fixed for the data set's life: a name found stays found.
    mutable std::unordered_map<AnsiString, int> reportFields_;
    std::uint64_t version_ = 0;
    std::vector<TDataSource*> sources_;
    TRlBytesId BytesIdOf(std::int64_t key, int field) const;
    // The connections that read pictures ahead, kept while the data set is open.
    mutable std::shared_ptr<TBlobReaders> readers_;
    std::uint64_t loadedStamp_ = 0;
    mutable std::optional<std::uint64_t> bytesStamp_;  // the file's stamp since First or the read
};
