/*
 * Shows the rows of one table to bound controls and to the report engine, and writes the user's
 * edits back to the file. Load reads the rows passing the filter into rows_, in order, and cursor_
 * marks the current one; photos stay in the file until their bytes are asked for. Insert and Edit
 * work on a copy, edit_, which Post writes in a transaction and Cancel drops. Moving to another
 * record goes through CheckBrowseMode first, so a changed record is posted before the cursor
 * leaves it. The stamp taken at each load tells whether the rows still match the file, and the
 * attached data sources hear of changes through the Notify methods.
 */
#include "data/dataset.h"

#include "data/datasource.h"
#include "data/field_rules.h"

#include "base/errors.h"

#include <algorithm>

using namespace fieldrules;

namespace {

// 16 MiB (16 × 1,048,576 bytes). PictureBytes keeps at most one photo, and none above this size.
constexpr std::size_t kMaxCachedPictureBytes = 16u << 20;

// SQLite's NOCASE: bytes compared with ASCII letters folded, then the shorter first.
unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Must agree with SQLite's NOCASE, since RowLess uses it to find places in rows that SQLite
// sorted. "abc" against "ABCD" is equal for three bytes, then the shorter comes first, giving -1.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Folds ASCII letters only, like the NOCASE query in LocatePrefix, so both agree on what counts as
// a match. An empty prefix matches any text.
bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

bool IsTextual(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftBoolText; }

}  // namespace

// --- TDataSet ---

TDataSet::TDataSet(TDatabase& db, const TTableDef& def) : db_(db), def_(def)
{
    for (std::size_t i = 0; i < def.Fields.size(); ++i)
        fields_.push_back(std::make_unique<TField>(*this, int(i)));
    // One slot per field, picture or not, so a field's number indexes fields_, pendingPictures_,
    // pictureSql_ and a row's Values alike.
    pendingPictures_.resize(def.Fields.size());
    // Names are the table definition's constants; the key is a parameter.
    for (const TFieldDef& f : def.Fields)
        pictureSql_.push_back(f.Type == TFieldType::ftPicture ? "SELECT " + std::string(f.Name) + " FROM " +
                                                                    def.Name + " WHERE " + def.Key + " = ?"
                                                              : std::string());
    if (def.DefaultOrder)
        orderField_ = def.IndexOf(def.DefaultOrder);
}

TDataSet::~TDataSet()
{
    for (TDataSource* s : sources_)
        s->DataSetGone();
}

void TDataSet::RequireActive() const
{
    if (!Active())
        throw EDatabaseError(Msg("O conjunto de dados " + std::string(def_.Name) + " está fechado."));
}

void TDataSet::RequireEditing() const
{
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError(Msg("O registro não está em edição (" + std::string(def_.Name) + ")."));
}

// Does nothing when already open, so an edit under way survives a second call. The key -1 matches
// no row and the cursor starts at index 0.
void TDataSet::Open()
{
    if (Active())
        return;
    Load(-1, 0);
    state_ = TDataSetState::dsBrowse;
    bof_ = true;
    NotifyActive();
}

// An edit under way is dropped here, not posted. The photo readers are released as well, though a
// job still holding the set keeps its connections until it ends.
void TDataSet::Close()
{
    if (!Active())
        return;
    state_ = TDataSetState::dsInactive;
    rows_.clear();
    cursor_ = 0;
    bof_ = eof_ = true;
    modified_ = false;
    cachedKey_ = -1;
    ++version_;
    readers_.reset();
    NotifyActive();
}

void TDataSet::Refresh()
{
    RequireActive();
    // A pending edit is posted or cancelled before Key() is read, so a record just inserted is the
    // one the cursor stays on.
    CheckBrowseMode();
    Load(Key(), cursor_);
    NotifyDataSet();
}

// Reloads only while browsing: a reload during an edit would go through CheckBrowseMode and post a
// half-typed record.
bool TDataSet::RefreshIfChanged()
{
    if (state_ != TDataSetState::dsBrowse || db_.ChangeStamp() == loadedStamp_)
        return false;
    Refresh();
    return true;
}

// The value is brought to the form Normalize gives for the field. One that normalizes to nothing
// is kept as an empty string, which BindFilter binds as null, so the filter then selects the
// records without a value.
void TDataSet::SetFilter(const std::string& fieldName, const std::string& valueUtf8)
{
    const int i = def_.IndexOf(fieldName);
    if (i < 0 || def_.Fields[std::size_t(i)].Type == TFieldType::ftPicture)
        throw EDatabaseError(Msg("Campo desconhecido para filtro: " + fieldName));
    const auto value = Normalize(def_.Fields[std::size_t(i)], valueUtf8);
    filterField_ = i;
    filterValue_ = value.value_or(std::string());
    if (Active()) {
        CheckBrowseMode();
        // Stays on the current record if it passes the new filter, otherwise goes to the first
        // row.
        Load(Key(), 0);
        NotifyDataSet();
    }
}

void TDataSet::ClearFilter()
{
    if (filterField_ < 0)
        return;
    filterField_ = -1;
    filterValue_.clear();
    if (Active()) {
        CheckBrowseMode();
        Load(Key(), 0);
        NotifyDataSet();
    }
}

void TDataSet::SetOrder(const std::string& fieldName)
{
    const int i = def_.IndexOf(fieldName);
    if (i < 0 || def_.Fields[std::size_t(i)].Type == TFieldType::ftPicture)
        throw EDatabaseError(Msg("Campo desconhecido para ordenar: " + fieldName));
    orderField_ = i;
    if (Active()) {
        CheckBrowseMode();
        Load(Key(), 0);
        NotifyDataSet();
    }
}

// Column 0 is the key and field i is column i + 1, as ReadRow expects. Parameters come in a fixed
// order too: the filter value first if there is a filter, then the key when oneKey is set.
std::string TDataSet::SelectSql(bool oneKey) const
{
    // Names are the table definition's constants; the filter value is a parameter.
    std::string sql = "SELECT ";
    sql += def_.Key;
    for (const TFieldDef& f : def_.Fields) {
        sql += ", ";
        // For a picture only its format column is read, so a row costs little memory and a null
        // there means no photo. The bytes come later through pictureSql_.
        sql += f.Type == TFieldType::ftPicture ? TTableDef::FormatColumn(f) : std::string(f.Name);
    }
    sql += " FROM ";
    sql += def_.Name;
    std::vector<std::string> conditions;
    // IS rather than =, because = never matches a null, and an empty filter value is bound as
    // null.
    if (filterField_ >= 0)
        conditions.push_back(std::string(def_.Fields[std::size_t(filterField_)].Name) + " IS ?");
    if (oneKey)
        conditions.push_back(std::string(def_.Key) + " = ?");
    for (std::size_t i = 0; i < conditions.size(); ++i)
        sql += (i ? " AND " : " WHERE ") + conditions[i];
    sql += " ORDER BY ";
    if (orderField_ >= 0) {
        const TFieldDef& f = def_.Fields[std::size_t(orderField_)];
        // Compared as text, "10" would come before "9". RowLess repeats this ordering in memory,
        // so a change here must be made there too.
        if (f.Type == TFieldType::ftDecimal)
            sql += "CAST(" + std::string(f.Name) + " AS REAL)";
        else
            sql += f.Name + std::string(IsTextual(f.Type) ? " COLLATE NOCASE" : "");
        sql += ", ";
    }
    // The key comes last to settle ties. Without it, records with equal values could change places
    // between loads, and RowLess would not describe the order of rows_.
    sql += def_.Key;
    return sql;
}

// Returns the number of the next free parameter: 2 when a filter took the first one, 1 when there
// is none. Callers use it to bind what follows the filter in the SQL.
int TDataSet::BindFilter(TStatement& st) const
{
    if (filterField_ < 0)
        return 1;
    if (filterValue_.empty())
        st.Bind(1, nullptr);
    else if (def_.Fields[std::size_t(filterField_)].Type == TFieldType::ftInteger)
        st.Bind(1, std::stoll(filterValue_));
    else
        st.Bind(1, filterValue_);
    return 2;
}

TDataSet::TRow TDataSet::ReadRow(TStatement& st) const
{
    TRow row;
    row.Key = st.Int(0);
    row.Values.reserve(def_.Fields.size());
    for (std::size_t i = 0; i < def_.Fields.size(); ++i)
        row.Values.push_back(st.OptText(int(i) + 1));
    return row;
}

// Reads all rows again and places the cursor on stayOnKey when that key is still present,
// otherwise on stayOnIndex limited to the rows there are. With 3 rows and stayOnIndex 7 the cursor
// lands on index 2. A key of 0 or less is not looked for.
void TDataSet::Load(std::int64_t stayOnKey, int stayOnIndex)
{
    // Taken before reading: a write that lands meanwhile makes the next check reload.
    loadedStamp_ = db_.ChangeStamp();
    bytesStamp_ = loadedStamp_;
    std::vector<TRow> rows;
    {
        TReusedStatement st(db_, SelectSql());
        BindFilter(*st);
        while (st->Step())
            rows.push_back(ReadRow(*st));
    }
    rows_ = std::move(rows);
    // The kept photo may have been changed by the write that led to this load, so it is forgotten.
    cachedKey_ = -1;
    ++version_;
    cursor_ = 0;
    bool found = false;
    if (stayOnKey > 0)
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].Key == stayOnKey) {
                cursor_ = int(i);
                found = true;
                break;
            }
    if (!found && !rows_.empty())
        cursor_ = std::clamp(stayOnIndex, 0, int(rows_.size()) - 1);
    // Both ends are flagged at once only when there is no row to stand on.
    bof_ = eof_ = rows_.empty();
}

// The same order as the ORDER BY of SelectSql, for two rows in memory. FindRow and PlaceWrittenRow
// search rows_ by halves with it, which works only while the two orders agree.
bool TDataSet::RowLess(const TRow& a, const TRow& b) const
{
    if (orderField_ >= 0) {
        const TFieldDef& f = def_.Fields[std::size_t(orderField_)];
        const auto& va = a.Values[std::size_t(orderField_)];
        const auto& vb = b.Values[std::size_t(orderField_)];
        // Nulls come first, as SQLite sorts them.
        if (va.has_value() != vb.has_value())
            return !va.has_value();
        if (va && vb) {
            int c = 0;
            if (f.Type == TFieldType::ftDecimal) {
                // CAST(... AS REAL): compared as doubles.
                const auto da = TDecimal::Parse(*va), db = TDecimal::Parse(*vb);
                // A stored text that does not parse counts as 0, so its place here may differ from
                // the one SQLite gave it. FindRow has a scan for such rows.
                const double xa = da ? double(da->ToLongDouble()) : 0.0;
                const double xb = db ? double(db->ToLongDouble()) : 0.0;
                c = xa < xb ? -1 : xb < xa ? 1 : 0;
            } else if (f.Type == TFieldType::ftInteger) {
                const auto ia = ParseInteger(*va).value_or(0), ib = ParseInteger(*vb).value_or(0);
                c = ia < ib ? -1 : ib < ia ? 1 : 0;
            } else {
                c = CompareNoCase(*va, *vb);
            }
            if (c != 0)
                return c < 0;
        }
    }
    return a.Key < b.Key;
}

// Builds a row holding just the key and the order value, the two things RowLess looks at, and
// searches for it by halves. The index is returned only if the key matches; -1 means the key is
// not in rows_.
int TDataSet::FindRow(std::int64_t key, const std::optional<std::string>& orderValue) const
{
    TRow probe;
    probe.Key = key;
    probe.Values.resize(def_.Fields.size());
    if (orderField_ >= 0)
        probe.Values[std::size_t(orderField_)] = orderValue;
    const auto less = [this](const TRow& a, const TRow& b) { return RowLess(a, b); };
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), probe, less);
    if (it != rows_.end() && it->Key == key)
        return int(it - rows_.begin());
    // Rows whose order the comparison does not reproduce (a stored text that is not a
    // number in a number field): look them up one by one.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Key == key)
            return int(i);
    return -1;
}

// Brings rows_ up to date after a write without reading the whole table, when `fresh` says the
// rows matched the file just before it. Otherwise everything is loaded again. oldIndex is where
// the record stood, -1 for a new one; a key of 0 means it was deleted.
void TDataSet::PlaceWrittenRow(std::int64_t key, int oldIndex, bool fresh, std::uint64_t stampBefore)
{
    if (!fresh) {
        Load(key, oldIndex < 0 ? cursor_ : oldIndex);
        return;
    }
    // Only our own commit came after the rows were read.
    loadedStamp_ = stampBefore + 1;
    cachedKey_ = -1;
    ++version_;
    // The old copy goes first, so the new one is placed among the other rows only, even when its
    // order value has changed.
    if (oldIndex >= 0 && oldIndex < int(rows_.size()))
        rows_.erase(rows_.begin() + oldIndex);
    std::optional<TRow> row;
    if (key > 0) {
        // The record is read back with the filter applied, not copied from edit_: this gives the
        // values as the file holds them, and no row if the record no longer passes the filter.
        TReusedStatement st(db_, SelectSql(true));
        st->Bind(BindFilter(*st), key);
        if (st->Step())
            row = ReadRow(*st);
    }
    if (row) {
        const auto less = [this](const TRow& a, const TRow& b) { return RowLess(a, b); };
        const auto at = std::upper_bound(rows_.begin(), rows_.end(), *row, less);
        cursor_ = int(at - rows_.begin());
        rows_.insert(at, std::move(*row));
    } else if (!rows_.empty()) {
        // Gone from this data set (deleted, or no longer passing the filter).
        cursor_ = std::clamp(oldIndex, 0, int(rows_.size()) - 1);
    } else {
        cursor_ = 0;
    }
    bof_ = eof_ = rows_.empty();
}

// While editing, the copy in edit_ stands in for the row, so controls and reports see unsaved
// values. The pointer holds only until the rows or the edit change.
const TDataSet::TRow* TDataSet::CurrentRow() const
{
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return &edit_;
    if (rows_.empty() || state_ == TDataSetState::dsInactive)
        return nullptr;
    return &rows_[std::size_t(cursor_)];
}

const std::optional<std::string>& TDataSet::Value(int field) const
{
    static const std::optional<std::string> kNull;
    const TRow* row = CurrentRow();
    return row ? row->Values[std::size_t(field)] : kNull;
}

// Needs an edit or insert under way, since edit_ gets its list of values from Edit or Insert; the
// state is not checked here.
void TDataSet::SetValue(int field, std::optional<std::string> value)
{
    edit_.Values[std::size_t(field)] = std::move(value);
    modified_ = true;
    NotifyField(fields_[std::size_t(field)].get());
}

// Bytes and format are set together: the bytes wait in pendingPictures_ until WriteRecord, and the
// format goes into edit_ like any other value. Null bytes with Changed set mean the photo is to be
// removed, which differs from a photo left alone.
void TDataSet::SetPicture(int field, std::optional<std::string> bytes, std::optional<std::string> format)
{
    pendingPictures_[std::size_t(field)] = {true, std::move(bytes)};
    edit_.Values[std::size_t(field)] = std::move(format);
    modified_ = true;
    NotifyField(fields_[std::size_t(field)].get());
}

std::string TDataSet::PictureBytes(int field, bool keep) const
{
    const bool editing = state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert;
    // A photo changed in this edit is not in the file yet, so it is answered from memory. One left
    // unchanged falls through and is read under the record's key.
    if (editing && pendingPictures_[std::size_t(field)].Changed)
        return pendingPictures_[std::size_t(field)].Bytes.value_or(std::string());
    const std::int64_t key = editing ? edit_.Key : Key();
    if (key <= 0 || !Value(field))
        return {};
    if (cachedKey_ == key && cachedField_ == field)
        return cachedBytes_;
    TReusedStatement st(db_, pictureSql_[std::size_t(field)]);
    st->Bind(1, key);
    const std::string_view bytes = st->Step() ? st->BlobView(0) : std::string_view();
    // A large photo is not kept twice: it is read again when asked for again.
    if (!keep || bytes.size() > kMaxCachedPictureBytes)
        return std::string(bytes);
    // Into the kept buffer, which the photos of the records before have sized already.
    cachedKey_ = -1;
    cachedBytes_.assign(bytes);
    cachedKey_ = key;
    cachedField_ = field;
    return cachedBytes_;
}

// Gives 0 for a closed or empty set and for a record being inserted, which has no key until it is
// written. During an edit it is the key of the row under the cursor.
std::int64_t TDataSet::Key() const
{
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsInactive || rows_.empty())
        return 0;
    return rows_[std::size_t(cursor_)].Key;
}

// --- navigation ---

void TDataSet::GoTo(int index)
{
    const int before = cursor_;
    cursor_ = index;
    if (before != cursor_)
        NotifyScrolled();
}

void TDataSet::First()
{
    if (!Active())
        return;
    CheckBrowseMode();
    GoTo(0);
    bof_ = true;
    eof_ = rows_.empty();
    // First starts a new run through the records, so the next photo id asks for the file's stamp
    // again.
    bytesStamp_.reset();
}

void TDataSet::Last()
{
    if (!Active())
        return;
    CheckBrowseMode();
    GoTo(rows_.empty() ? 0 : int(rows_.size()) - 1);
    eof_ = true;
    bof_ = rows_.empty();
}

// On the last row the cursor stays and only eof_ is set. With three rows, a loop that runs until
// eof_ sees indexes 0, 1 and 2, and the Next after index 2 ends it.
void TDataSet::Next()
{
    if (!Active())
        return;
    CheckBrowseMode();
    if (cursor_ + 1 < int(rows_.size())) {
        bof_ = eof_ = false;
        GoTo(cursor_ + 1);
    } else {
        eof_ = true;
    }
}

void TDataSet::Prior()
{
    if (!Active())
        return;
    CheckBrowseMode();
    if (cursor_ > 0 && !rows_.empty()) {
        bof_ = eof_ = false;
        GoTo(cursor_ - 1);
    } else {
        bof_ = true;
    }
}

void TDataSet::SetRecNo(int recNo)
{
    RequireActive();
    CheckBrowseMode();
    if (rows_.empty())
        return;
    bof_ = eof_ = false;
    // Record numbers start at 1 and are limited to the rows: with 5 rows, 0 goes to the first and
    // 99 to the last.
    GoTo(std::clamp(recNo, 1, int(rows_.size())) - 1);
}

// Searches rows_ from the top, whatever the cursor's place, and stops at the first match. Number
// fields compare by value unless PartialKey is set or the wanted text is not a number; then the
// texts are compared. Without a match the cursor stays, though a pending edit has been posted or
// cancelled by then.
bool TDataSet::Locate(const std::string& fieldName, const std::string& valueUtf8,
                      TLocateOptions options)
{
    RequireActive();
    const int fi = def_.IndexOf(fieldName);
    if (fi < 0)
        throw EDatabaseError(Msg("Campo desconhecido: " + fieldName));
    CheckBrowseMode();
    const TFieldDef& f = def_.Fields[std::size_t(fi)];
    const Qt::CaseSensitivity cs = options.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wanted = QString::fromUtf8(f.Trimmed ? TrimBlanks(valueUtf8) : valueUtf8);
    std::optional<TDecimal> number;
    if ((f.Type == TFieldType::ftDecimal || f.Type == TFieldType::ftInteger) && !options.PartialKey)
        number = TDecimal::Parse(valueUtf8);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& v = rows_[i].Values[std::size_t(fi)];
        bool match;
        if (number) {
            const auto stored = v ? TDecimal::Parse(*v) : std::nullopt;
            match = stored && *stored == *number;
        } else {
            const QString have = v ? QString::fromUtf8(*v) : QString();
            match = options.PartialKey ? have.startsWith(wanted, cs)
                                       : have.compare(wanted, cs) == 0;
        }
        if (match) {
            bof_ = eof_ = false;
            GoTo(int(i));
            return true;
        }
    }
    return false;
}

// Finds the first record, in the current order, whose text begins with the prefix, by asking the
// file and then looking the key up in rows_. The field must be the order field, or the first match
// in the query would not be the first one on screen.
bool TDataSet::LocatePrefix(const std::string& fieldName, const std::string& prefixUtf8)
{
    RequireActive();
    const int fi = def_.IndexOf(fieldName);
    if (fi < 0 || fi != orderField_ || !IsTextual(def_.Fields[std::size_t(fi)].Type))
        throw EDatabaseError(Msg("A busca por início de texto precisa do campo da ordem: " + fieldName));
    const TFieldDef& f = def_.Fields[std::size_t(fi)];
    struct TFound { std::int64_t Key; std::optional<std::string> Value; };
    // One step down the field's index: the least value not below the prefix is the first
    // one that begins with it, if any does.
    const auto probe = [&]() -> std::optional<TFound> {
        // With "aa", "ABC" and "b" stored, the prefix "ab" gives "ABC". With only "aa" and "b" it
        // gives "b", which does not begin with the prefix, so nothing is found. Nulls fail the >=
        // comparison and never come up.
        std::string sql = "SELECT " + std::string(def_.Key) + ", " + f.Name + " FROM " + def_.Name +
                          " WHERE ";
        if (filterField_ >= 0)
            sql += std::string(def_.Fields[std::size_t(filterField_)].Name) + " IS ? AND ";
        sql += std::string(f.Name) + " >= ? COLLATE NOCASE ORDER BY " + f.Name + " COLLATE NOCASE, " +
               def_.Key + " LIMIT 1";
        TStatement st(db_, sql);
        st.Bind(BindFilter(st), prefixUtf8);
        if (!st.Step())
            return std::nullopt;
        TFound found{st.Int(0), st.OptText(1)};
        if (!found.Value || !StartsWithNoCase(*found.Value, prefixUtf8))
            return std::nullopt;
        return found;
    };
    auto found = probe();
    if (!found)
        return false;
    // Already there (a record being edited stays in edit).
    if (found->Key == Key())
        return true;
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        // Posting can move or change records, so the key found before it is not relied on.
        CheckBrowseMode();
        found = probe();  // the post may have changed what comes first
        if (!found)
            return false;
    }
    int index = FindRow(found->Key, found->Value);
    if (index < 0) {
        // Written by another program since the rows were read.
        Load(Key(), cursor_);
        NotifyDataSet();
        index = FindRow(found->Key, found->Value);
        if (index < 0)
            return false;
    }
    bof_ = eof_ = false;
    GoTo(index);
    return true;
}

// --- fields ---

TField* TDataSet::FindField(const std::string& name)
{
    const int i = def_.IndexOf(name);
    return i < 0 ? nullptr : fields_[std::size_t(i)].get();
}

TField& TDataSet::FieldByName(const std::string& name)
{
    if (TField* f = FindField(name))
        return *f;
    throw EDatabaseError(Msg("Campo \"" + name + "\" não encontrado em " + def_.Name + "."));
}

const TField& TDataSet::FieldByName(const std::string& name) const
{
    return const_cast<TDataSet*>(this)->FieldByName(name);
}

// --- record operations ---

void TDataSet::SetState(TDataSetState state)
{
    if (state_ == state)
        return;
    state_ = state;
    NotifyState();
}

// Leaves the data set in browse state, or raises. When Post fails, its exception stops the caller
// before it moves or reloads, and the edit stays open with what was typed.
void TDataSet::CheckBrowseMode()
{
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        // Bound controls first write what they hold, or a change typed but not yet
        // written would be taken for no change and dropped.
        NotifyUpdateData();
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Insert()
{
    RequireActive();
    CheckBrowseMode();
    if (def_.SingleRow)
        throw EDatabaseConstraint(Msg("A tabela " + std::string(def_.Name) +
                                      " tem um único registro; não é possível incluir outro."));
    edit_ = TRow();
    // One value per field in table order, the field's default or null. The later code indexes
    // edit_.Values by field number, so a place is needed even where there is no default.
    for (const TFieldDef& f : def_.Fields)
        edit_.Values.push_back(f.Default ? std::optional<std::string>(f.Default) : std::nullopt);
    for (auto& p : pendingPictures_)
        p = {};
    modified_ = false;
    SetState(TDataSetState::dsInsert);
    NotifyDataSet();
}

void TDataSet::Edit()
{
    RequireActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return;
    // With no record to edit, editing begins a new one, so the state afterwards is dsInsert rather
    // than dsEdit.
    if (rows_.empty()) {
        Insert();
        return;
    }
    // A copy, so that Cancel has nothing to restore: the row in rows_ is not touched until the
    // write has succeeded.
    edit_ = rows_[std::size_t(cursor_)];
    for (auto& p : pendingPictures_)
        p = {};
    modified_ = false;
    SetState(TDataSetState::dsEdit);
}

void TDataSet::Validate() const
{
    for (std::size_t i = 0; i < def_.Fields.size(); ++i) {
        const TFieldDef& f = def_.Fields[i];
        const auto& v = edit_.Values[i];
        // Blanks alone do not satisfy a required field. For a picture the value checked is its
        // format text.
        if (f.Required && (!v || TrimBlanks(*v).empty()))
            throw EDatabaseConstraint(Msg("O campo " + std::string(f.Label) + " é obrigatório."));
        // A value read from the file as another program wrote it is checked again.
        if (f.Type == TFieldType::ftInteger && v && !TrimBlanks(*v).empty() && !ParseInteger(*v))
            throw EDatabaseConstraint(Msg(Quoted(*v) + " não é um número inteiro válido para o campo " +
                                          EndingWith(f.Label)));
    }
}

// Builds one INSERT or UPDATE from edit_ and the pending photos and runs it inside the transaction
// Post has opened. `columns` and `values` grow in step, because a value's place in the list is its
// parameter number.
void TDataSet::WriteRecord()
{
    const bool inserting = state_ == TDataSetState::dsInsert;
    std::vector<std::string> columns;
    // Pointers into edit_ and pendingPictures_, to avoid copying large photos. Neither may change
    // before the statement has run.
    struct TBound { const std::optional<std::string>* Text; const std::string* Blob; TFieldType Type; };
    std::vector<TBound> values;
    static const std::string kEmpty;
    for (std::size_t i = 0; i < def_.Fields.size(); ++i) {
        const TFieldDef& f = def_.Fields[i];
        if (f.Type == TFieldType::ftPicture) {
            const TPendingPicture& p = pendingPictures_[i];
            // An untouched photo is left out of the statement, so an edit of other fields neither
            // reads nor rewrites its bytes.
            if (!p.Changed)
                continue;
            columns.push_back(TTableDef::FormatColumn(f));
            values.push_back({&edit_.Values[i], nullptr, TFieldType::ftString});
            columns.push_back(f.Name);
            values.push_back({nullptr, p.Bytes ? &*p.Bytes : nullptr, TFieldType::ftPicture});
        } else {
            columns.push_back(f.Name);
            values.push_back({&edit_.Values[i], nullptr, f.Type});
        }
    }
    std::string sql;
    if (inserting) {
        sql = "INSERT INTO " + std::string(def_.Name) + " (";
        std::string marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", " : "") + columns[i];
            marks += i ? ", ?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        // SQLite does not accept an empty column list, so a record with nothing to write needs
        // this form.
        if (columns.empty())
            sql = "INSERT INTO " + std::string(def_.Name) + " DEFAULT VALUES";
    } else {
        sql = "UPDATE " + std::string(def_.Name) + " SET ";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + columns[i] + " = ?";
        sql += " WHERE " + std::string(def_.Key) + " = ?";
        if (columns.empty())
            return;
    }
    TStatement st(db_, sql);
    int n = 1;
    for (const TBound& b : values) {
        if (b.Type == TFieldType::ftPicture) {
            if (b.Blob)
                st.BindBlob(n, *b.Blob);
            else
                st.Bind(n, nullptr);
        } else if (b.Type == TFieldType::ftInteger && b.Text->has_value()) {
            // Checked by Validate; a blank one (read from the file) is no value.
            if (const auto v = ParseInteger(**b.Text))
                st.Bind(n, *v);
            else
                st.Bind(n, nullptr);
        } else {
            st.Bind(n, *b.Text);
        }
        ++n;
    }
    if (!inserting)
        st.Bind(n, edit_.Key);
    try {
        st.Execute();
    } catch (const EDatabaseConstraint& e) {
        // Name the field of a broken uniqueness rule in the user's terms.
        for (std::size_t i = 0; i < def_.Fields.size(); ++i) {
            const TFieldDef& f = def_.Fields[i];
            const std::string column = std::string(def_.Name) + "." + f.Name;
            const std::string message = e.Message();
            // SQLite names the column in its message as Table.Column, which is what `column` is
            // built to match. Errors that match no unique field are passed on unchanged.
            if (f.Unique && message.find("UNIQUE") != std::string::npos &&
                message.find(column) != std::string::npos)
                throw EDatabaseConstraint(Msg("Já existe um registro com " + std::string(f.Label) +
                                              " " + Quoted(edit_.Values[i].value_or("")) + "."));
        }
        throw;
    }
    // The new key is taken while the insert is still the last one on this connection. An update
    // that changed no row means that its key is no longer in the table.
    if (inserting)
        edit_.Key = db_.LastInsertId();
    else if (db_.Changes() == 0)
        throw EDatabaseError(Msg("O registro não existe mais: foi apagado por outro programa."));
}

// Controls hand over their text first, so that Validate sees it. Until the commit succeeds the
// state stays in edit or insert, so a failure at any step leaves the user's values in place for
// another try.
void TDataSet::Post()
{
    RequireEditing();
    NotifyUpdateData();
    Validate();
    const bool inserting = state_ == TDataSetState::dsInsert;
    bool fresh = false;
    std::uint64_t stampBefore = 0;
    {
        const std::int64_t keyBefore = edit_.Key;
        const bool outermost = !db_.InTransaction();
        try {
            TTransaction tx(db_);
            // The write lock is held: no other writer can commit before ours.
            stampBefore = db_.ChangeStamp();
            // True when the rows on hand match the file except for the write about to be made.
            // Inside a caller's transaction it is false, as the count in PlaceWrittenRow rests on
            // a commit of our own, and the rows are read again.
            fresh = outermost && stampBefore == loadedStamp_;
            WriteRecord();
            tx.Commit();
        } catch (...) {
            edit_.Key = keyBefore;  // an insert that failed has no key yet
            throw;
        }
    }
    const std::int64_t key = edit_.Key;
    // Set directly, not through SetState, so that the sources hear of the new state only after the
    // rows and the cursor are in place.
    state_ = TDataSetState::dsBrowse;
    modified_ = false;
    for (auto& p : pendingPictures_)
        p = {};
    int oldIndex = -1;
    if (!inserting) {
        oldIndex = cursor_;
        // The cursor normally still stands on the edited record. If not, the record is looked up
        // by key; its old order value is not at hand, so FindRow usually ends up scanning.
        if (oldIndex >= int(rows_.size()) || rows_[std::size_t(oldIndex)].Key != key)
            oldIndex = FindRow(key, std::nullopt);
    }
    PlaceWrittenRow(key, oldIndex, fresh, stampBefore);
    NotifyState();
    NotifyDataSet();
}

void TDataSet::Cancel()
{
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return;
    state_ = TDataSetState::dsBrowse;
    modified_ = false;
    for (auto& p : pendingPictures_)
        p = {};
    NotifyState();
    // The controls still show the dropped values and must read the stored ones again.
    NotifyDataSet();
}

void TDataSet::Delete()
{
    RequireActive();
    // A record being inserted is not in the file yet, so deleting it only means giving it up.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (def_.SingleRow)
        throw EDatabaseConstraint(Msg("A tabela " + std::string(def_.Name) +
                                      " tem um único registro; ele não pode ser apagado."));
    // Changes typed into a record about to be deleted are dropped, not posted.
    Cancel();
    if (rows_.empty())
        throw EDatabaseError(Msg("Não há registro para apagar."));
    const std::int64_t key = Key();
    bool fresh = false;
    std::uint64_t stampBefore = 0;
    {
        const bool outermost = !db_.InTransaction();
        TTransaction tx(db_);
        stampBefore = db_.ChangeStamp();
        fresh = outermost && stampBefore == loadedStamp_;
        TStatement st(db_, "DELETE FROM " + std::string(def_.Name) + " WHERE " + def_.Key + " = ?");
        st.Bind(1, key);
        st.Execute();
        tx.Commit();
    }
    // The key 0 says there is no row to read back, and the old index puts the cursor on the record
    // that followed, or on the new last one.
    PlaceWrittenRow(0, cursor_, fresh, stampBefore);
    NotifyDataSet();
}

// --- the report engine's view ---

int TDataSet::ReportFieldIndex(const AnsiString& name) const
{
    if (const auto it = reportFields_.find(name); it != reportFields_.end())
        return it->second;
    const int i = def_.IndexOf(AnsiToUtf8(name));
    // Names come from report forms, a few per report; an odd caller asking for ever new
    // names is answered without keeping them.
    constexpr std::size_t kKeptNames = 256;
    if (reportFields_.size() < kKeptNames)
        reportFields_.emplace(name, i);
    return i;
}

bool TDataSet::HasField(const AnsiString& name) const { return ReportFieldIndex(name) >= 0; }

// An unknown name, a closed set and a picture field all give empty text. Text with bytes outside
// the plain range is converted to the report's single-byte encoding and loses its control
// characters.
AnsiString TDataSet::FieldText(const AnsiString& name) const
{
    const int i = ReportFieldIndex(name);
    if (i < 0 || !Active() || def_.Fields[std::size_t(i)].Type == TFieldType::ftPicture)
        return {};
    std::string text = fields_[std::size_t(i)]->DisplayText();
    // Most values are printable ASCII, which is already report text.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x80) || c == '\t' || c == '\r' || c == '\n';
    });
    if (plain)
        return text;
    return WithoutControlCharacters(Utf8ToAnsi(text));
}

std::string TDataSet::FieldBytes(const AnsiString& name) const
{
    const int i = ReportPictureIndex(name);
    if (i < 0 || !Active())
        return {};
    // A report prints each record's photo once per pass and keeps what it needs itself:
    // keeping it here too would only add a copy of every photo.
    return PictureBytes(i, false);
}

int TDataSet::ReportPictureIndex(const AnsiString& name) const
{
    const int i = ReportFieldIndex(name);
    return i >= 0 && def_.Fields[std::size_t(i)].Type == TFieldType::ftPicture ? i : -1;
}

// Identifies a photo without reading it. There is no id outside browse state, because an edit may
// hold a photo that the file does not have yet.
std::optional<TRlBytesId> TDataSet::FieldBytesId(const AnsiString& name) const
{
    const int i = ReportPictureIndex(name);
    if (i < 0 || state_ != TDataSetState::dsBrowse)
        return std::nullopt;
    const std::int64_t key = Key();
    if (key <= 0)
        return std::nullopt;
    return BytesIdOf(key, i);
}

TRlBytesId TDataSet::BytesIdOf(std::int64_t key, int field) const
{
    // The file's state is asked once per run through the records: asking it per record
    // costs a read lock each time.
    if (!bytesStamp_)
        bytesStamp_ = db_.ChangeStamp();
    // Keys and field numbers repeat from table to table, so the definition's address is part of
    // the id. TotalChanges covers writes through this connection, which would not show while
    // bytesStamp_ is kept from earlier in the run.
    return TRlBytesId{db_.Serial(), *bytesStamp_, db_.TotalChanges(), reinterpret_cast<std::uintptr_t>(&def_),
                      key, field};
}

// Prepares the photos of up to `count` records beginning `from` places after the cursor, without
// reading them yet. Refused inside a transaction, since the readers' own connections cannot see
// what is not committed.
std::optional<TRlBytesAhead> TDataSet::FieldBytesAhead(const AnsiString& name, int from, int count) const
{
    const int i = ReportPictureIndex(name);
    if (i < 0 || state_ != TDataSetState::dsBrowse || rows_.empty() || from < 1 || count < 1 || db_.InTransaction())
        return std::nullopt;
    const int first = cursor_ + from;
    // Summed in 64 bits so that a very large count cannot overflow. With the cursor at 4, from 1,
    // count 3 and 7 rows, first is 5 and end is min(7, 8) = 7, giving rows 5 and 6.
    const int end = int(std::min<std::int64_t>(std::int64_t(rows_.size()), std::int64_t(first) + count));
    if (first >= end)
        return std::nullopt;
    TRlBytesAhead out;
    std::vector<std::int64_t> keys;
    for (int r = first; r < end; ++r) {
        const TRow& row = rows_[std::size_t(r)];
        out.Ids.push_back(BytesIdOf(row.Key, i));
        // A photo the rows hold as none is none, as FieldBytes gives it.
        keys.push_back(row.Values[std::size_t(i)] ? row.Key : 0);
    }
    // Kept from call to call while the database file is the same. After a change of file a new set
    // is made, and jobs already handed out keep the old one alive through their own pointer.
    if (const TDatabaseFile file = db_.File(); !readers_ || !(readers_->File() == file))
        readers_ = std::make_shared<TBlobReaders>(file);
    // Everything is captured by value and nothing refers to this data set, so the job may run on
    // another thread and after the rows have changed or the set has closed.
    out.Read = [readers = readers_, sql = pictureSql_[std::size_t(i)], keys = std::move(keys)](std::size_t maxBytes) {
        return readers->Read(sql, keys, maxBytes);
    };
    return out;
}

// --- notifications ---

void TDataSet::AddSource(TDataSource* s)
{
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end())
        sources_.push_back(s);
}

void TDataSet::RemoveSource(TDataSource* s)
{
    sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

namespace {
// `sources` must be the live list, not a copy, or a detached source could not be noticed. A source
// added by a handler is not in the copy and hears events from the next one on.
template <typename F>
void ForEachSource(const std::vector<TDataSource*>& sources, F f)
{
    // A handler may detach a source; only those still attached hear the rest.
    const std::vector<TDataSource*> copy = sources;
    for (TDataSource* s : copy)
        if (std::find(sources.begin(), sources.end(), s) != sources.end())
            f(s);
}
}  // namespace

// version_ goes up before the handlers run, so one that compares it already sees a new number.
void TDataSet::NotifyActive()
{
    ++version_;
    ForEachSource(sources_, [](TDataSource* s) { s->Notify(TDataSource::TEventKind::Active, nullptr); });
}

void TDataSet::NotifyState()
{
    ++version_;
    ForEachSource(sources_, [](TDataSource* s) { s->Notify(TDataSource::TEventKind::Editing, nullptr); });
}

void TDataSet::NotifyDataSet()
{
    ++version_;
    ForEachSource(sources_, [](TDataSource* s) { s->Notify(TDataSource::TEventKind::DataSet, nullptr); });
}

void TDataSet::NotifyScrolled()
{
    ++version_;
    ForEachSource(sources_, [](TDataSource* s) { s->Notify(TDataSource::TEventKind::Scrolled, nullptr); });
}

void TDataSet::NotifyField(TField* field)
{
    ++version_;
    ForEachSource(sources_, [field](TDataSource* s) { s->Notify(TDataSource::TEventKind::Record, field); });
}

// Leaves version_ alone, since asking the controls for their text changes nothing by itself. A
// control that does write a value raises it through SetValue and NotifyField.
void TDataSet::NotifyUpdateData()
{
    ForEachSource(sources_, [](TDataSource* s) { s->Notify(TDataSource::TEventKind::UpdateData, nullptr); });
}
