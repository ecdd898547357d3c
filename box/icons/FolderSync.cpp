#include "box/icons/FolderSync.h"

#include "box/fileops/FileJobMailbox.h"
#include "box/fileops/FileJobProgress.h"
#include "box/fileops/FileWorkerTracker.h"
#include "box/fileops/PartFileJournal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/StoreTextFormat.h"
#include "box/BoxWindowHooks.h"
#include "box/icons/IconLog.h"
#include "box/icons/FolderWatch.h"
#include "box/icons/IconPersistence.h"
#include "box/icons/KelmIcon.h"
#include "box/icons/LoneWorker.h"

namespace
{

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring AbsoluteFolderPrefix(const std::wstring& folder)
{
    std::wstring absolute(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
    if (length >= absolute.size()) {
        absolute.resize(length);
        length = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
    }
    absolute.resize(length && length < absolute.size() ? length : 0);
    if (absolute.empty())
        absolute = folder;
    std::replace(absolute.begin(), absolute.end(), L'/', L'\\');
    if (absolute.back() != L'\\')
        absolute += L'\\';
    return absolute;
}

// Calls add(name, lastWriteTime, isDirectory) for each entry the folder
// holds directly, prefix being the folder's absolute path with a trailing
// backslash; false when it cannot be listed or stop answered true (asked
// between entries). Any thread.
template <typename Add>
bool EnumerateFolder(const std::wstring& folder, std::wstring& prefix, const std::function<bool()>& stop, Add&& add)
{
    prefix = AbsoluteFolderPrefix(folder);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((prefix + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    for (;;) {
        const wchar_t* name = data.cFileName;
        const bool dots = name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
        // A part file this program records is no item of the box; one whose
        // job ended goes. Any other file is shown, whatever its name.
        const bool part =
            !dots && !PartFileJournal::TokenOfPartFileName(name).empty() && PartFileJournal::TakenBySync(prefix + name);
        if (!dots && !part)
            add(name,
                static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                     data.ftLastWriteTime.dwLowDateTime),
                (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        if (stop && stop()) {
            ok = false;
            break;
        }
        if (!FindNextFileW(find, &data)) {
            ok = GetLastError() == ERROR_NO_MORE_FILES;
            break;
        }
    }
    FindClose(find);
    return ok;
}

// Lists the folder without descending; false when it cannot be listed or
// stop answered true (asked between entries). Any thread.
bool ListFolderUntil(const std::wstring& folder, FolderListing& listing, const std::function<bool()>& stop)
{
    std::wstring prefix;
    return EnumerateFolder(folder, prefix, stop, [&](const wchar_t* name, int64_t lastWriteTime, bool isDirectory) {
        FolderEntry entry;
        entry.path = prefix + name;
        entry.lastWriteTime = lastWriteTime;
        entry.isDirectory = isDirectory;
        std::wstring key(name);
        for (wchar_t& c : key)
            c = static_cast<wchar_t>(std::towlower(c));
        listing.emplace(std::move(key), std::move(entry));
    });
}

// The refresh's own form of a listing: its names in one buffer, in key
// order, with a table by key, so that making, comparing, keeping and
// freeing it costs no allocation per entry, and a record's entry is found
// without one.
wchar_t LowerKeyChar(wchar_t c)
{
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    return static_cast<wchar_t>(std::towlower(c));
}

// The file-name part of a path, as ListingKeyOf takes it.
std::wstring_view NameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring_view(path) : std::wstring_view(path).substr(slash + 1);
}

uint32_t KeyHashOf(std::wstring_view name)
{
    uint32_t hash = 2166136261u;
    for (wchar_t c : name)
        hash = (hash ^ LowerKeyChar(c)) * 16777619u;
    return hash;
}

struct CompactListing {
    struct Entry {
        // Where the name lies in names (and its key in keys).
        uint32_t at = 0;
        uint32_t length = 0;
        uint32_t hash = 0;
        bool isDirectory = false;
        int64_t lastWriteTime = 0;
    };
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The folder's absolute path with a trailing backslash.
    std::wstring prefix;
    std::wstring names;
    // The names lower-cased, at the same places.
    std::wstring keys;
    // One per key, in key order (a FolderListing's); of names with one key
    // the first listed.
    std::vector<Entry> entries;
    // Index + 1 of the entry by its key's hash, 0 for none (open
    // addressing); a power of two long, or empty.
    std::vector<uint32_t> table;

    std::wstring_view Name(const Entry& entry) const { return std::wstring_view(names).substr(entry.at, entry.length); }
    std::wstring_view Key(const Entry& entry) const { return std::wstring_view(keys).substr(entry.at, entry.length); }
    std::wstring PathOf(const Entry& entry) const
    {
        std::wstring path;
        path.reserve(prefix.size() + entry.length);
        path.assign(prefix).append(Name(entry));
        return path;
    }
    bool IsPathOf(const Entry& entry, const std::wstring& path) const
    {
        return path.size() == prefix.size() + entry.length && path.compare(0, prefix.size(), prefix) == 0 &&
               std::wstring_view(path).substr(prefix.size()) == Name(entry);
    }
    FolderEntry EntryAt(size_t index) const
    {
        const Entry& entry = entries[index];
        return FolderEntry{PathOf(entry), entry.lastWriteTime, entry.isDirectory};
    }
    // The entry under the key of the name (a record's file name), or npos.
    size_t Find(std::wstring_view name) const
    {
        if (table.empty())
            return npos;
        const uint32_t hash = KeyHashOf(name);
        const size_t mask = table.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint32_t at = table[slot];
            if (!at)
                return npos;
            const Entry& entry = entries[at - 1];
            if (entry.hash != hash || entry.length != name.size())
                continue;
            const std::wstring_view key = Key(entry);
            if (std::equal(name.begin(), name.end(), key.begin(),
                           [](wchar_t a, wchar_t b) { return LowerKeyChar(a) == b; }))
                return at - 1;
        }
    }
};

// As ListFolderUntil, into the refresh's form. Any thread.
bool ListCompactUntil(const std::wstring& folder, CompactListing& listing, const std::function<bool()>& stop)
{
    std::vector<CompactListing::Entry> listed;
    std::wstring names, keys;
    const bool ok = EnumerateFolder(folder, listing.prefix, stop,
                                    [&](const wchar_t* name, int64_t lastWriteTime, bool isDirectory) {
                                        CompactListing::Entry entry;
                                        entry.at = static_cast<uint32_t>(names.size());
                                        entry.length = static_cast<uint32_t>(std::wcslen(name));
                                        entry.lastWriteTime = lastWriteTime;
                                        entry.isDirectory = isDirectory;
                                        entry.hash = KeyHashOf(name);
                                        names.append(name, entry.length);
                                        for (const wchar_t* c = name; *c; ++c)
                                            keys.push_back(LowerKeyChar(*c));
                                        listed.push_back(entry);
                                    });
    if (!ok)
        return false;
    const auto keyOf = [&keys](const CompactListing::Entry& entry) {
        return std::wstring_view(keys).substr(entry.at, entry.length);
    };
    std::stable_sort(listed.begin(), listed.end(), [&](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); });
    listing.entries.clear();
    listing.entries.reserve(listed.size());
    for (const CompactListing::Entry& entry : listed) {
        if (listing.entries.empty() || keyOf(listing.entries.back()) != keyOf(entry))
            listing.entries.push_back(entry);
    }
    listing.names = std::move(names);
    listing.keys = std::move(keys);
    listing.table.clear();
    if (!listing.entries.empty()) {
        size_t size = 1;
        while (size < 2 * listing.entries.size())
            size <<= 1;
        listing.table.assign(size, 0);
        for (size_t i = 0; i < listing.entries.size(); ++i) {
            size_t slot = listing.entries[i].hash & (size - 1);
            while (listing.table[slot])
                slot = (slot + 1) & (size - 1);
            listing.table[slot] = static_cast<uint32_t>(i + 1);
        }
    }
    return true;
}

// What changed in a folder since the listing its box's records were
// brought in step with: worked out on the listing's worker.
struct FolderChanges {
    // The paths of records whose files are gone.
    std::vector<std::wstring> removed;
    // A record's path and the new listing's entry of its file, whose name
    // changed case or whose facts moved.
    std::vector<std::pair<std::wstring, uint32_t>> moved;
    // The new listing's entries no record stands for, in key order.
    std::vector<uint32_t> added;
};

// Worker thread: the changes from the listing known to the new one.
void DiffListings(const CompactListing& known, const CompactListing& now, FolderChanges& changes)
{
    const bool samePrefix = known.prefix == now.prefix;
    size_t i = 0, j = 0;
    while (i < known.entries.size() || j < now.entries.size()) {
        if (j == now.entries.size() ||
            (i < known.entries.size() && known.Key(known.entries[i]) < now.Key(now.entries[j]))) {
            changes.removed.push_back(known.PathOf(known.entries[i++]));
            continue;
        }
        if (i == known.entries.size() || now.Key(now.entries[j]) < known.Key(known.entries[i])) {
            changes.added.push_back(static_cast<uint32_t>(j++));
            continue;
        }
        const CompactListing::Entry& was = known.entries[i++];
        const CompactListing::Entry& is = now.entries[j];
        if (!samePrefix || known.Name(was) != now.Name(is) || was.lastWriteTime != is.lastWriteTime ||
            was.isDirectory != is.isDirectory)
            changes.moved.emplace_back(known.PathOf(was), static_cast<uint32_t>(j));
        ++j;
    }
}

// Gives a kept record the path its listed entry spells (a rename by
// letter case) and the entry's facts; true when the path changed, which is
// stored. factsMoved tells when the facts changed, which is not.
bool TakeListedEntry(IconRecord& record, const CompactListing& listing, const CompactListing::Entry& entry,
                     bool& factsMoved)
{
    bool renamed = false;
    if (!listing.IsPathOf(entry, record.path)) {
        record.path = listing.PathOf(entry);
        record.sortName = IconSortName(record.alias, record.path);
        renamed = true;
    }
    if (record.lastWriteTime != entry.lastWriteTime || record.isDirectory != entry.isDirectory) {
        record.lastWriteTime = entry.lastWriteTime;
        record.isDirectory = entry.isDirectory;
        factsMoved = true;
    }
    return renamed;
}

// Drops the view's records of one owner that its folder's listing lacks
// and renames those whose name changed case; lacking takes the entries no
// record stands for, in key order. The records kept take the listing's
// facts (a box loads its records without asking the disk); factsMoved
// tells when one changed, which changes nothing stored. Records keep their
// old ids until the caller renumbers, so the box's selection can follow
// them.
bool KeepListedRecords(KelmIconManager& view, const BoxWindowPtr& owner, const CompactListing& listing,
                       std::vector<uint32_t>& lacking, bool& factsMoved)
{
    std::vector<char> taken(listing.entries.size(), 0);
    std::vector<IconRecord>& records = view.Records();
    bool changed = false;
    size_t kept = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        IconRecord& record = records[i];
        if (view.EffectiveOwner(record) == owner) {
            const size_t at = listing.Find(NameOf(record.path));
            if (at == CompactListing::npos || taken[at]) {
                // Gone from disk, or a second record of the same file.
                changed = true;
                continue;
            }
            taken[at] = 1;
            changed = TakeListedEntry(record, listing, listing.entries[at], factsMoved) || changed;
        }
        if (kept != i)
            records[kept] = std::move(record);
        ++kept;
    }
    records.resize(kept);
    for (size_t i = 0; i < taken.size(); ++i) {
        if (!taken[i])
            lacking.push_back(static_cast<uint32_t>(i));
    }
    return changed;
}

// The same when the owner's records are known to be the listing the
// changes were worked out from, one a file: only the records the changes
// name are touched (none when they name none, so the view stays as it
// was).
bool ApplyFolderChanges(KelmIconManager& view, const BoxWindowPtr& owner, const CompactListing& listing,
                        const FolderChanges& changes, bool& factsMoved)
{
    if (changes.removed.empty() && changes.moved.empty())
        return false;
    // A record's path to its change: the index of its move, or -1 when it
    // goes. Most records are passed over by the length of their path.
    std::unordered_map<std::wstring_view, std::ptrdiff_t> wanted;
    std::unordered_set<size_t> lengths;
    wanted.reserve(changes.removed.size() + changes.moved.size());
    for (const std::wstring& path : changes.removed) {
        wanted.emplace(path, -1);
        lengths.insert(path.size());
    }
    for (size_t i = 0; i < changes.moved.size(); ++i) {
        wanted.emplace(changes.moved[i].first, static_cast<std::ptrdiff_t>(i));
        lengths.insert(changes.moved[i].first.size());
    }
    std::vector<IconRecord>& records = view.Records();
    bool changed = false;
    size_t kept = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        IconRecord& record = records[i];
        if (lengths.count(record.path.size()) && view.EffectiveOwner(record) == owner) {
            const auto found = wanted.find(record.path);
            if (found != wanted.end() && found->second < 0) {
                changed = true;
                continue;
            }
            if (found != wanted.end())
                changed = TakeListedEntry(record, listing, listing.entries[changes.moved[found->second].second],
                                          factsMoved) ||
                          changed;
        }
        if (kept != i)
            records[kept] = std::move(record);
        ++kept;
    }
    records.resize(kept);
    return changed;
}

// Adds records for the listing's entries [first, last) after the owner's
// last record; skipped tells when the duplicate rule left one out.
bool AddListedRecords(KelmIconManager& view, const BoxWindowPtr& owner, const CompactListing& listing,
                      const uint32_t* first, const uint32_t* last, bool& skipped)
{
    if (first == last)
        return false;
    std::vector<IconRecord>& records = view.Records();
    const bool foreign = owner != view.OwnBox();
    size_t insertAt = records.size();
    bool holdsOwner = false;
    for (size_t i = records.size(); i-- > 0;) {
        if (view.EffectiveOwner(records[i]) == owner) {
            insertAt = i + 1;
            holdsOwner = true;
            break;
        }
    }
    // Until the view holds a record of the owner, new records are appended
    // under the duplicate rule of the add operation; after that they follow
    // the owner's last record without it.
    std::unordered_set<std::wstring_view> existingPaths;
    const bool checkDuplicates = !holdsOwner && view.ChecksDuplicatesFor(owner);
    if (checkDuplicates) {
        for (const IconRecord& record : records)
            existingPaths.insert(record.path);
    }
    std::wstring title;
    if (const BoxRuntime* runtime = FindBoxRuntime(owner))
        title = runtime->title;

    std::vector<IconRecord> added;
    added.reserve(static_cast<size_t>(last - first));
    for (auto it = first; it != last; ++it) {
        const CompactListing::Entry& entry = listing.entries[*it];
        const std::wstring path = listing.PathOf(entry);
        if (!holdsOwner && checkDuplicates && existingPaths.count(path)) {
            skipped = true;
            continue;
        }
        IconRecord record = view.MakeRecord(path, 0.0f, 0.0f, L"bvn!NULL", foreign,
                                            foreign && !holdsOwner ? title : std::wstring(), owner, L"bvn!NULL");
        record.lastWriteTime = entry.lastWriteTime;
        record.isDirectory = entry.isDirectory;
        added.push_back(std::move(record));
        holdsOwner = true;
    }
    if (added.empty())
        return false;
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(insertAt), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    return true;
}

// Brings the view's records of one owner in step with its folder's
// listing at once.
bool ReconcileOwner(KelmIconManager& view, const BoxWindowPtr& owner, const CompactListing& listing, bool& factsMoved)
{
    std::vector<uint32_t> lacking;
    const bool changed = KeepListedRecords(view, owner, listing, lacking, factsMoved);
    bool skipped = false;
    return AddListedRecords(view, owner, listing, lacking.data(), lacking.data() + lacking.size(), skipped) || changed;
}

using OwnerFolders = std::vector<std::pair<BoxWindowPtr, std::wstring>>;

// The other boxes whose records the view shows, each once.
std::vector<BoxWindowPtr> OtherOwnersOf(const KelmIconManager& view)
{
    const BoxWindowPtr& own = view.OwnBox();
    std::vector<BoxWindowPtr> owners;
    const KelmWindow* last = nullptr;
    for (const IconRecord& record : view.Records()) {
        if (!record.owner || record.owner == own || record.owner.get() == last)
            continue;
        last = record.owner.get();
        if (std::find(owners.begin(), owners.end(), record.owner) == owners.end())
            owners.push_back(record.owner);
    }
    return owners;
}

// The folders a sync of a view that shows the records of those other
// owners lists: the own box's, then those of the folder-backed owners, in
// a fixed order.
OwnerFolders FoldersOfOwners(const KelmIconManager& view, const std::wstring& folder,
                             const std::vector<BoxWindowPtr>& owners)
{
    OwnerFolders folders;
    if (folder != L"bvn!NULL" && !folder.empty() && IsFolder(folder))
        folders.emplace_back(view.OwnBox(), folder);
    for (const BoxWindowPtr& owner : owners) {
        const BoxRuntime* runtime = FindBoxRuntime(owner);
        if (runtime && runtime->UseTargetFolder && runtime->TargetFolder != L"bvn!NULL" &&
            IsFolder(runtime->TargetFolder))
            folders.emplace_back(owner, runtime->TargetFolder);
    }
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return std::less<KelmWindow*>()(a.first.get(), b.first.get()); });
    return folders;
}

// The folders a sync of the view lists.
OwnerFolders FoldersOfView(const KelmIconManager& view, const std::wstring& folder)
{
    return FoldersOfOwners(view, folder, OtherOwnersOf(view));
}

std::vector<std::function<void(const BoxWindowPtr&)>>& RefreshListeners()
{
    static std::vector<std::function<void(const BoxWindowPtr&)>> listeners;
    return listeners;
}

// False when the view was not brought in step: a drag or a file job runs,
// or a folder could not be listed.
bool SyncOrThrow(KelmIconManager& view, const std::wstring& folder, bool noRepaint)
{
    // Records must not change under a running drag.
    if (s_boxWindowHooks.DragInProgress())
        return false;

    bool changed = false;
    bool factsMoved = false;
    for (const auto& [owner, path] : FoldersOfView(view, folder)) {
        CompactListing listing;
        // A folder that cannot be listed ends the pass without a save; what
        // changed so far is saved by the next pass that succeeds.
        if (!ListCompactUntil(path, listing, {})) {
            if (changed)
                view.Renumber();
            return false;
        }
        changed = ReconcileOwner(view, owner, listing, factsMoved) || changed;
    }
    if (!changed) {
        if (factsMoved && !noRepaint)
            s_boxWindowHooks.Invalidate(view.OwnBox());
        return true;
    }
    view.Renumber();
    SaveBoxIcons(view);
    if (!noRepaint)
        s_boxWindowHooks.Invalidate(view.OwnBox());
    return true;
}

bool SyncView(KelmIconManager& view, const std::wstring& folder, bool noRepaint)
{
    // A running file job adds its records one by one at the drop place;
    // the next refresh after it catches anything it left out.
    if (s_copyProgress.busy)
        return false;
    // Icons read their sizes and folder listings again after a sync.
    ++s_iconFileFactsGeneration;
    try {
        return SyncOrThrow(view, folder, noRepaint);
    } catch (const std::exception& e) {
        LogIconError(L"Folder sync of '" + folder + L"' failed: " + Utf8ToWide(e.what()));
    } catch (...) {
        LogIconError(L"Folder sync of '" + folder + L"' failed.");
    }
    return false;
}

struct ListedFolder {
    // Compared only, never reached: the owner is found again on the UI
    // thread.
    const KelmWindow* owner = nullptr;
    std::wstring path;
};

bool SameListedFolders(const std::vector<ListedFolder>& a, const std::vector<ListedFolder>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.owner == y.owner && x.path == y.path;
           });
}

// The listings a box's records were last brought in step with, complete:
// the records of each listed folder's box are its listing's entries, one
// a file, with their paths and facts. While the view's records stay as
// they were then (the view's Version), the next listing is compared with
// these on the worker, and the UI thread only applies what changed.
struct KnownRecords {
    uint64_t version = 0;
    std::vector<ListedFolder> folders;
    std::vector<CompactListing> listings;
};

// What the refresh knows of one box's view since its last complete sync.
struct RefreshState {
    std::weak_ptr<KelmWindow> box;
    // Keyed by the folder as the box names it: a box that changes its
    // folder gets a new watch, and the old one is closed.
    std::map<std::wstring, std::unique_ptr<FolderWatch>> watches;
    // Records are also added and removed by the program itself; a count
    // that moved since the last sync asks for a listing as well.
    size_t recordCount = 0;
    // A change was seen but the view is not in step yet.
    bool pending = true;
    // Facts of a folder taken before a sync listed it while no watch was
    // armed on it: the watch armed later need not list it again when the
    // folder stayed quiet in between.
    std::map<std::wstring, FolderWatch::Facts> listedUnwatched;
    // The serial of the listing on its way for the box, 0 for none; the
    // refresh starts no second one meanwhile.
    uint64_t listing = 0;
    // Something asked for a listing while one was on its way: the one on
    // its way may have missed it, and is done again.
    bool again = false;
    // Null when the records were not brought in step by a listing whole.
    std::shared_ptr<const KnownRecords> known;
};

std::map<KelmWindow*, RefreshState> s_refreshStates;

// Whether the view may differ from its folders. Every watch is asked, so
// each one that fired is armed again.
bool NeedsListing(RefreshState& state, const KelmIconManager& view, const std::wstring& folder)
{
    const OwnerFolders folders = FoldersOfView(view, folder);
    std::erase_if(state.watches, [&folders](const auto& entry) {
        return std::none_of(folders.begin(), folders.end(),
                            [&entry](const auto& item) { return item.second == entry.first; });
    });
    bool list = state.pending || view.Records().size() != state.recordCount;
    for (const auto& item : folders) {
        std::unique_ptr<FolderWatch>& watch = state.watches[item.second];
        if (!watch) {
            // A folder seen for the first time is listed once the watch is
            // armed, so nothing between the two goes unseen.
            watch = std::make_unique<FolderWatch>(item.second);
            watch->ChangedSinceLastLook();
            auto listed = state.listedUnwatched.find(item.second);
            if (listed == state.listedUnwatched.end() || !watch->ArmedQuietSince(listed->second))
                list = true;
        } else if (watch->ChangedSinceLastLook()) {
            list = true;
        }
    }
    state.listedUnwatched.clear();
    // A folder gone or not yet there: the sync finds nothing to list, at
    // no cost, and the view is left as it is.
    if (list)
        state.pending = true;
    return list;
}

// The refresh's state of a real, unfolded box on that folder; null for
// any other view.
RefreshState* RefreshStateOf(const BoxWindowPtr& box, const std::wstring& folder)
{
    const BoxRuntime* runtime = box ? FindBoxRuntime(box) : nullptr;
    if (!runtime || !runtime->UseTargetFolder || runtime->isMinimized || runtime->TargetFolder == L"bvn!NULL" ||
        runtime->TargetFolder != folder || runtime->IsPseudoBox())
        return nullptr;
    RefreshState& state = s_refreshStates[box.get()];
    if (state.box.lock() != box) {
        state = RefreshState();
        state.box = box;
    }
    return &state;
}

void SetInStep(RefreshState& state, const KelmIconManager& view)
{
    state.pending = false;
    state.recordCount = view.Records().size();
}

std::unordered_set<const KelmWindow*> s_foldersLeaving;

// The refresh lists folders on a worker; the UI thread only brings the
// records in step with a finished listing. A listing is dropped when its
// box went, folded, left its folder or the folders it shows, or when the
// view's records changed while it ran (it would undo what the program did
// meanwhile); then the box is listed again.

struct ListingJob {
    uint64_t serial = 0;
    uint64_t epoch = 0;
    const KelmWindow* box = nullptr;
    // The box's folder as the box names it.
    std::wstring folder;
    std::vector<ListedFolder> folders;
    // The view's Version when the listing was asked for, and the records'
    // fingerprint then.
    uint64_t version = 0;
    size_t fingerprint = 0;
    // The listings the records were as, when they still were; the worker
    // lets go of them.
    std::shared_ptr<const KnownRecords> known;
    // No watch is armed on the box's folder yet: the folder's facts are
    // taken before it is listed, as SyncBoxFolder does.
    bool readFacts = false;
    // The worker's answer.
    bool listed = false;
    std::vector<CompactListing> listings;
    // Per folder, what changed since the known listings, when given.
    bool diffed = false;
    std::vector<FolderChanges> changes;
    bool factsRead = false;
    FolderWatch::Facts facts;
};

// What the worker and the UI thread share. A folder that is about to leave
// must not be held open by a listing (an open handle keeps a removed
// folder in place), so the UI thread marks it and waits for the worker to
// let go of it; the worker checks the marks before it opens a folder and
// between entries.
struct ListingGate {
    std::mutex mutex;
    std::condition_variable released;
    std::unordered_set<const KelmWindow*> leaving;
    // Listings begun before the epoch moved stop: every folder may be about
    // to be removed.
    uint64_t epoch = 0;
    // The owner of the folder the worker has open, while it has one.
    const KelmWindow* open = nullptr;
    bool holding = false;
    // Moves with every mark, so that the worker's check between entries
    // takes no lock while nothing is marked.
    std::atomic<uint64_t> marks{0};
};

ListingGate& Gate()
{
    static ListingGate gate;
    return gate;
}

// Worker thread.
bool ListForJob(ListingJob& job, size_t index, CompactListing& listing)
{
    ListingGate& gate = Gate();
    const KelmWindow* owner = job.folders[index].owner;
    const auto stopped = [&] { return job.epoch != gate.epoch || gate.leaving.count(owner); };
    uint64_t marks = 0;
    {
        std::lock_guard lock(gate.mutex);
        if (stopped())
            return false;
        gate.open = owner;
        gate.holding = true;
        marks = gate.marks.load();
    }
    struct LetGo {
        ListingGate& gate;
        ~LetGo()
        {
            {
                std::lock_guard lock(gate.mutex);
                gate.holding = false;
                gate.open = nullptr;
            }
            gate.released.notify_all();
        }
    } letGo{gate};
    if (index == 0 && job.readFacts)
        job.factsRead = FolderWatch::ReadFacts(job.folder, job.facts);
    return ListCompactUntil(job.folders[index].path, listing, [&] {
        if (FileWorkerTracker::GetInstance().CancelRequested())
            return true;
        if (gate.marks.load() == marks)
            return false;
        std::lock_guard lock(gate.mutex);
        return stopped();
    });
}

// Worker thread (or the UI thread when no worker could be had); never
// throws.
void ListJob(ListingJob& job)
{
    try {
        job.listings.resize(job.folders.size());
        job.listed = true;
        for (size_t i = 0; i < job.folders.size() && job.listed; ++i)
            job.listed = ListForJob(job, i, job.listings[i]);
        if (job.listed && job.known) {
            job.changes.resize(job.listings.size());
            for (size_t i = 0; i < job.listings.size(); ++i)
                DiffListings(job.known->listings[i], job.listings[i], job.changes[i]);
            job.diffed = true;
        }
    } catch (...) {
        job.listed = false;
    }
    job.known.reset();
    if (!job.listed) {
        job.listings.clear();
        job.changes.clear();
        job.diffed = false;
    }
}

bool SameFolders(const OwnerFolders& now, const std::vector<ListedFolder>& listed)
{
    return now.size() == listed.size() &&
           std::equal(now.begin(), now.end(), listed.begin(), [](const auto& item, const ListedFolder& folder) {
               return item.first.get() == folder.owner && item.second == folder.path;
           });
}

uint64_t s_listingSerial = 0;
// A reconcile saves the store, which may open a modal loop where the
// mailbox runs the next listing's answer: that one waits for a later pass.
bool s_reconciling = false;

void StartListing(RefreshState& state, const BoxWindowPtr& box, KelmIconManager& view, const std::wstring& folder);

// A listing taken in steps: what the view lacks of a large folder (ten
// thousand files listed for the first time) is added a few thousand
// records a message, so the box keeps answering and shows them as they
// come; the store is saved once, at the end. The listing stays the box's
// one on its way until then.
struct ListingIntake {
    std::shared_ptr<ListingJob> job;
    // The other boxes whose records the view showed when the listing came.
    std::vector<BoxWindowPtr> owners;
    // Per listed folder, the entries of its listing the view lacks, in key
    // order.
    std::vector<std::vector<uint32_t>> entries;
    // Where the next step begins.
    size_t folder = 0;
    size_t next = 0;
    // The records as the last step left them (the view's Version, and
    // their fingerprint when a step is to follow): anything else that
    // changed them ends the intake, and the box is listed again.
    uint64_t version = 0;
    bool fingerprinted = false;
    size_t fingerprint = 0;
    // The duplicate rule left an entry out: the records are not the
    // listing's, which is not kept as known.
    bool skipped = false;
    bool changed = false;
    // Only the records' facts changed: the box is drawn again, nothing is
    // saved.
    bool factsMoved = false;
};

size_t s_recordsPerIntakeStep = 4000;

void StepIntake(const std::shared_ptr<ListingIntake>& intake);

// The refresh state whose listing on its way is the intake's; null when
// the box's refresh was forgotten or moved on.
RefreshState* IntakeState(const ListingIntake& intake)
{
    auto found = s_refreshStates.find(const_cast<KelmWindow*>(intake.job->box));
    if (found == s_refreshStates.end() || found->second.listing != intake.job->serial)
        return nullptr;
    return &found->second;
}

// The box the intake works for, while the refresh still follows it on the
// folder that was listed and its folder is not leaving.
BoxWindowPtr IntakeBox(const ListingIntake& intake, RefreshState& state)
{
    BoxWindowPtr box = state.box.lock();
    if (!box || box.get() != intake.job->box || s_foldersLeaving.count(box.get()) ||
        RefreshStateOf(box, intake.job->folder) != &state)
        return nullptr;
    return box;
}

// Saves the view and shows it; a save's modal loop may run other work.
void SaveIntake(const BoxWindowPtr& box, KelmIconManager& view, const std::wstring& folder)
{
    s_reconciling = true;
    try {
        view.Renumber();
        SaveBoxIcons(view);
        s_boxWindowHooks.Invalidate(box);
    } catch (const std::exception& e) {
        LogIconError(L"Folder sync of '" + folder + L"' failed: " + Utf8ToWide(e.what()));
    } catch (...) {
        LogIconError(L"Folder sync of '" + folder + L"' failed.");
    }
    s_reconciling = false;
}

void NotifyRefreshListeners(const BoxWindowPtr& box)
{
    const auto listeners = RefreshListeners();
    for (const auto& listener : listeners)
        listener(box);
}

// The intake cannot go on: the box went or changed meanwhile. What it
// added stays (those files are in the folder) and is saved now when the
// box is still there and nothing holds its records (a drag or a file job
// saves the box as it ends); the box is listed again.
void StopIntake(const ListingIntake& intake)
{
    RefreshState* state = IntakeState(intake);
    if (!state)
        return;
    state->listing = 0;
    state->again = false;
    state->pending = true;
    state->known.reset();
    const BoxWindowPtr box = state->box.lock();
    if (!intake.changed || !box || box.get() != intake.job->box || s_foldersLeaving.count(box.get()) ||
        !FindBoxRuntime(box) || s_reconciling || s_boxWindowHooks.DragInProgress() || s_copyProgress.busy)
        return;
    SaveIntake(box, s_boxIconManagers[box], intake.job->folder);
    NotifyRefreshListeners(box);
}

void FinishIntake(const ListingIntake& intake, const BoxWindowPtr& box, KelmIconManager& view)
{
    ListingJob& job = *intake.job;
    const uint64_t version = view.Version();
    if (intake.changed)
        SaveIntake(box, view, job.folder);
    else if (intake.factsMoved)
        s_boxWindowHooks.Invalidate(box);
    // The save may have let other work run: the state is looked up again.
    if (RefreshState* state = IntakeState(intake)) {
        state->listing = 0;
        SetInStep(*state, view);
        // The records are the listings now, unless something changed them
        // during the save.
        state->known.reset();
        if (!intake.skipped && view.Version() == version) {
            auto known = std::make_shared<KnownRecords>();
            known->version = version;
            known->folders = job.folders;
            known->listings = std::move(job.listings);
            state->known = std::move(known);
        }
        if (job.factsRead)
            state->listedUnwatched[job.folder] = job.facts;
        // Asked for again while the intake ran: it may have missed that.
        if (std::exchange(state->again, false) && IntakeBox(intake, *state))
            StartListing(*state, box, view, job.folder);
    }
    // The quick panel's view of the box copies the records' facts too.
    if (intake.changed || intake.factsMoved)
        NotifyRefreshListeners(box);
}

void PostIntakeStep(const std::shared_ptr<ListingIntake>& intake)
{
    FileJobMailbox::Post([intake] {
        try {
            StepIntake(intake);
        } catch (const std::exception& e) {
            LogIconError(L"Folder sync of '" + intake->job->folder + L"' failed: " + Utf8ToWide(e.what()));
            StopIntake(*intake);
        } catch (...) {
            LogIconError(L"Folder sync of '" + intake->job->folder + L"' failed.");
            StopIntake(*intake);
        }
    });
}

// One step: up to s_recordsPerIntakeStep records added, then the next step
// posted, or the end.
void StepIntake(const std::shared_ptr<ListingIntake>& intake)
{
    RefreshState* state = IntakeState(*intake);
    if (!state)
        return;
    const BoxWindowPtr box = IntakeBox(*intake, *state);
    if (!box) {
        StopIntake(*intake);
        return;
    }
    KelmIconManager& view = s_boxIconManagers[box];
    // As SyncView: nothing changes under a drag or a file job; nor inside
    // a save's modal loop.
    if (s_reconciling || s_boxWindowHooks.DragInProgress() || s_copyProgress.busy) {
        StopIntake(*intake);
        return;
    }
    // The records as the last step left them show the same other boxes:
    // only their folders are looked at again.
    if (view.Version() != intake->version &&
        (!intake->fingerprinted || RecordsFingerprint(view) != intake->fingerprint)) {
        StopIntake(*intake);
        return;
    }
    const OwnerFolders folders = FoldersOfOwners(view, intake->job->folder, intake->owners);
    if (!SameFolders(folders, intake->job->folders)) {
        StopIntake(*intake);
        return;
    }
    size_t budget = s_recordsPerIntakeStep;
    while (budget > 0 && intake->folder < intake->entries.size()) {
        const std::vector<uint32_t>& entries = intake->entries[intake->folder];
        const size_t count = std::min(budget, entries.size() - intake->next);
        const uint32_t* first = entries.data() + intake->next;
        if (AddListedRecords(view, folders[intake->folder].first, intake->job->listings[intake->folder], first,
                             first + count, intake->skipped))
            intake->changed = true;
        budget -= count;
        intake->next += count;
        if (intake->next == entries.size()) {
            ++intake->folder;
            intake->next = 0;
        }
    }
    if (intake->folder == intake->entries.size()) {
        FinishIntake(*intake, box, view);
        return;
    }
    view.Renumber();
    // The store's rows of the records come with them: the save at the end
    // has only what is left to write.
    WriteBoxIconsToStore(view);
    s_boxWindowHooks.Invalidate(box);
    // Should the view be looked through before the next step without
    // being changed, its records are told from what this step left.
    intake->fingerprint = RecordsFingerprint(view);
    intake->fingerprinted = true;
    intake->version = view.Version();
    if (FileJobMailbox::Open()) {
        PostIntakeStep(intake);
        return;
    }
    // No way back to this thread: the rest is taken here.
    StepIntake(intake);
}

// UI thread: a finished listing brought to its box, if it is still the
// box's latest and the box still shows what was listed.
void TakeListing(const std::shared_ptr<ListingJob>& job)
{
    auto found = s_refreshStates.find(const_cast<KelmWindow*>(job->box));
    if (found == s_refreshStates.end() || found->second.listing != job->serial)
        return;
    RefreshState& state = found->second;
    state.listing = 0;
    const bool again = std::exchange(state.again, false);
    const BoxWindowPtr box = state.box.lock();
    if (!box || box.get() != job->box || s_foldersLeaving.count(box.get()) ||
        RefreshStateOf(box, job->folder) != &state || s_reconciling)
        return;
    KelmIconManager& view = s_boxIconManagers[box];
    if (again && job->listed) {
        StartListing(state, box, view, job->folder);
        return;
    }
    // As SyncView: nothing changes under a drag or a file job, and a
    // folder that could not be listed is left for the next pass.
    if (!job->listed || s_boxWindowHooks.DragInProgress() || s_copyProgress.busy)
        return;
    std::vector<BoxWindowPtr> owners = OtherOwnersOf(view);
    const OwnerFolders folders = FoldersOfOwners(view, job->folder, owners);
    // The records were not touched since the listing was asked for, or
    // are still what they were then.
    const bool untouched = view.Version() == job->version || RecordsFingerprint(view) == job->fingerprint;
    if (!SameFolders(folders, job->folders) || !untouched) {
        StartListing(state, box, view, job->folder);
        return;
    }
    ++s_iconFileFactsGeneration;
    auto intake = std::make_shared<ListingIntake>();
    intake->job = job;
    intake->owners = std::move(owners);
    // Until the intake ends the refresh starts no other listing of the box.
    state.listing = job->serial;
    try {
        // Records still as the known listings: the worker's changes are
        // all there is to do.
        const bool known = untouched && job->diffed;
        for (size_t i = 0; i < folders.size(); ++i) {
            std::vector<uint32_t> lacking;
            if (known) {
                intake->changed =
                    ApplyFolderChanges(view, folders[i].first, job->listings[i], job->changes[i], intake->factsMoved) ||
                    intake->changed;
                lacking = std::move(job->changes[i].added);
            } else {
                intake->changed =
                    KeepListedRecords(view, folders[i].first, job->listings[i], lacking, intake->factsMoved) ||
                    intake->changed;
            }
            intake->entries.push_back(std::move(lacking));
        }
        intake->version = view.Version();
        StepIntake(intake);
    } catch (const std::exception& e) {
        LogIconError(L"Folder sync of '" + job->folder + L"' failed: " + Utf8ToWide(e.what()));
        StopIntake(*intake);
    } catch (...) {
        LogIconError(L"Folder sync of '" + job->folder + L"' failed.");
        StopIntake(*intake);
    }
}

using Lister = LoneWorker<std::shared_ptr<ListingJob>>;

std::shared_ptr<Lister> FolderLister()
{
    static const std::shared_ptr<Lister> lister = std::make_shared<Lister>(
        L"The folder listing worker", [](const std::function<bool(std::shared_ptr<ListingJob>&)>& next) {
            FileWorkerTracker::Scope running(FileWorkerTracker::GetInstance());
            std::shared_ptr<ListingJob> job;
            while (next(job)) {
                ListJob(*job);
                FileJobMailbox::Post([job] { TakeListing(job); });
                job.reset();
            }
        });
    return lister;
}

// UI thread: the box's folders listed on the worker, its records brought
// in step when the listing comes back.
void StartListing(RefreshState& state, const BoxWindowPtr& box, KelmIconManager& view, const std::wstring& folder)
{
    auto job = std::make_shared<ListingJob>();
    job->serial = ++s_listingSerial;
    job->box = box.get();
    job->folder = folder;
    for (const auto& [owner, path] : FoldersOfView(view, folder))
        job->folders.push_back({owner.get(), path});
    job->version = view.Version();
    // While the records are as the listings last taken in left them, the
    // worker works out what changed since. Their fingerprint tells whether
    // the records changed while the listing ran: the version also moves
    // for a mere look through the list (a paint under a moving pointer
    // does it at every turn), which must not void every listing.
    if (state.known && state.known->version == job->version && SameListedFolders(state.known->folders, job->folders))
        job->known = state.known;
    job->fingerprint = RecordsFingerprint(view);
    job->readFacts = !state.watches.count(folder);
    {
        std::lock_guard lock(Gate().mutex);
        job->epoch = Gate().epoch;
    }
    state.listing = job->serial;
    state.again = false;
    state.pending = true;
    if (FileJobMailbox::Open() && FolderLister()->Push(job))
        return;
    // No worker, or no way back: listed here.
    ListJob(*job);
    TakeListing(job);
}

// UI thread: marks the folders (one owner's, or with null every one) as
// about to go, and waits until the worker holds none of them open.
void LetGoOfFolders(const KelmWindow* owner)
{
    ListingGate& gate = Gate();
    std::unique_lock lock(gate.mutex);
    if (owner)
        gate.leaving.insert(owner);
    else
        ++gate.epoch;
    ++gate.marks;
    gate.released.wait(lock, [&] { return !gate.holding || (owner && gate.open != owner); });
}

} // namespace

bool ListFolderEntries(const std::wstring& folder, FolderListing& listing)
{
    return ListFolderUntil(folder, listing, {});
}

bool ListFolderEntriesUntil(const std::wstring& folder, FolderListing& listing, const std::function<bool()>& stop)
{
    return ListFolderUntil(folder, listing, stop);
}

void SyncBoxFolder(KelmIconManager& view, const std::wstring& folder, bool noRepaint)
{
    // A box the refresh follows but does not watch yet (a box just made):
    // what this sync lists need not be listed again by the refresh when the
    // folder stays quiet until its watch is armed. No watch is armed here,
    // so a folder removed right after a box is made is not held.
    RefreshState* state = RefreshStateOf(view.OwnBox(), folder);
    FolderWatch::Facts facts;
    const bool unwatched = state && !state->watches.count(folder) && FolderWatch::ReadFacts(folder, facts);
    if (!SyncView(view, folder, noRepaint) || !state)
        return;
    if (unwatched)
        state->listedUnwatched[folder] = facts;
    SetInStep(*state, view);
}

void AddFolderRefreshListener(std::function<void(const BoxWindowPtr&)> listener)
{
    if (listener)
        RefreshListeners().push_back(std::move(listener));
}

void SetRecordsPerIntakeStepForTesting(size_t count)
{
    s_recordsPerIntakeStep = count ? count : 4000;
}

void ForgetFolderWatches()
{
    s_refreshStates.clear();
    LetGoOfFolders(nullptr);
}

void KeepRefreshOffWhileFolderLeaves(const BoxWindowPtr& box, bool leaving)
{
    if (leaving) {
        s_foldersLeaving.insert(box.get());
        LetGoOfFolders(box.get());
        return;
    }
    s_foldersLeaving.erase(box.get());
    std::lock_guard lock(Gate().mutex);
    Gate().leaving.erase(box.get());
}

bool RefreshBoxFolderSoon(const BoxWindowPtr& box)
{
    const BoxRuntime* runtime = FindBoxRuntime(box);
    if (!runtime)
        return false;
    const std::wstring folder = runtime->TargetFolder;
    RefreshState* state = RefreshStateOf(box, folder);
    if (!state)
        return false;
    state->pending = true;
    if (state->listing)
        state->again = true;
    else if (!s_foldersLeaving.count(box.get()) && !s_boxWindowHooks.DragInProgress() && !s_copyProgress.busy)
        StartListing(*state, box, s_boxIconManagers[box], folder);
    return true;
}

bool FolderListingsOnTheirWay()
{
    return std::any_of(s_refreshStates.begin(), s_refreshStates.end(),
                       [](const auto& entry) { return entry.second.listing != 0; });
}

void RefreshFolderBoxes()
{
    if (s_boxWindowHooks.DragInProgress())
        return;
    // A sync can add registry entries (the layout of a rebuilt box looks
    // its box up), so the walk goes over a copy.
    std::vector<std::pair<BoxWindowPtr, std::wstring>> boxes;
    for (const auto& [window, runtime] : s_boxRuntimes) {
        if (window && runtime.UseTargetFolder && !runtime.isMinimized && runtime.TargetFolder != L"bvn!NULL" &&
            !runtime.IsPseudoBox() && !s_foldersLeaving.count(window.get()))
            boxes.emplace_back(window, runtime.TargetFolder);
    }
    // The watches of boxes gone, folded or no longer on a folder close.
    std::erase_if(s_refreshStates, [&boxes](const auto& entry) {
        const std::shared_ptr<KelmWindow> box = entry.second.box.lock();
        return !box || box.get() != entry.first ||
               std::none_of(boxes.begin(), boxes.end(), [&box](const auto& item) { return item.first == box; });
    });
    for (const auto& [window, folder] : boxes) {
        RefreshState* state = RefreshStateOf(window, folder);
        // A box whose listing is on its way is asked again once it came
        // back: its watches, armed before it began, keep what changed.
        if (!state || state->listing)
            continue;
        KelmIconManager& view = s_boxIconManagers[window];
        // A running file job adds its records one by one at the drop place;
        // the first pass after it catches anything it left out.
        if (NeedsListing(*state, view, folder) && !s_copyProgress.busy)
            StartListing(*state, window, view, folder);
    }
}

namespace
{
constexpr ULONGLONG kRefreshPeriodMs = 2600;
// When the refresh's last pass began, or its timer was set (0: no timer).
ULONGLONG s_lastRefreshTick = 0;
} // namespace

void StartFolderRefreshTimer()
{
    s_lastRefreshTick = GetTickCount64();
    SetTimer(nullptr, 0, static_cast<UINT>(kRefreshPeriodMs), RefreshFolderBoxesTimer);
}

void CALLBACK RefreshFolderBoxesTimer(HWND, UINT, UINT_PTR, DWORD)
{
    // Thread timers also fire inside modal loops (a message box or popup
    // opened during a sync): a second pass must not start inside the first.
    static bool running = false;
    if (running)
        return;
    running = true;
    s_lastRefreshTick = GetTickCount64();
    // A timer procedure must never let an exception out: it would end the
    // process from inside the message loop.
    try {
        // Icons of mapping boxes have no sync of their own: their sizes
        // are refreshed on the same beat.
        ++s_iconFileFactsGeneration;
        RefreshFolderBoxes();
    } catch (const std::exception& e) {
        LogIconError(L"Folder refresh failed: " + Utf8ToWide(e.what()));
    } catch (...) {
        LogIconError(L"Folder refresh failed.");
    }
    running = false;
}

void RefreshFolderBoxesIfHeldBack(ULONGLONG now)
{
    // WM_TIMER comes only once the queue holds nothing else, WM_PAINT
    // included: while the pointer moves over a large box and each paint
    // takes longer than the moves come, the timer never fires and the box
    // stops following its folder. Its pass then comes as a posted message,
    // which is taken before the next paint.
    if (s_lastRefreshTick == 0 || now < s_lastRefreshTick + 2 * kRefreshPeriodMs)
        return;
    s_lastRefreshTick = now;
    FileJobMailbox::Post([] { RefreshFolderBoxesTimer(nullptr, WM_TIMER, 0, 0); });
}

size_t RecordsFingerprint(const KelmIconManager& view)
{
    size_t hash = view.Records().size();
    for (const IconRecord& record : view.Records()) {
        hash = hash * 1099511628211ull ^ std::hash<std::wstring>()(record.path);
        hash = hash * 1099511628211ull ^ std::hash<const void*>()(record.owner.get());
    }
    return hash;
}

std::wstring ListingKeyOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towlower(c));
    return name;
}
