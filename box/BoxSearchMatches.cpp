#include "box/BoxSearchMatches.h"

#include <limits>
#include <utility>
#include <vector>

#include "box/icons/WildcardMatch.h"

namespace TessikDesktopContainer
{

void CollectSearchMatches(const SearchTarget& target, const BoxWindowPtr& box, const std::wstring& header)
{
    auto source = s_boxIconManagers.find(box);
    if (source == s_boxIconManagers.end() || &source->second == &target.manager)
        return;
    // One pass over the box and one insertion, which keeps a file of a
    // folder box once: a search of a box of fifty thousand records compared
    // each match with every one added before it and asked the disk for its
    // facts, for seconds at a keystroke. The facts are the box's own
    // record's.
    std::vector<KelmIconManager::NewEntry> entries;
    bool first = true;
    for (const IconRecord& record : std::as_const(source->second).Records()) {
        if (!WildcardMatchNoCase(target.pattern, IconDisplayName(record.alias, record.path)))
            continue;
        const bool headerHere = std::exchange(first, false);
        KelmIconManager::NewEntry entry;
        entry.index = std::numeric_limits<int>::max();
        entry.path = record.path;
        entry.alias = record.alias;
        entry.sectionText = headerHere ? header : std::wstring();
        entry.owner = box;
        entry.facts = IconFileFacts{record.lastWriteTime, record.isDirectory};
        entries.push_back(std::move(entry));
    }
    target.manager.AddRecordsForEntries(std::move(entries));
}

void RebuildSearchView(const BoxWindowPtr& box, const std::wstring& pattern)
{
    BoxRuntime* runtime = FindBoxRuntime(box);
    auto own = s_boxIconManagers.find(box);
    if (!runtime || own == s_boxIconManagers.end())
        return;
    runtime->appliedSearchText = pattern;
    KelmIconManager& view = s_boxSearchManagers[box];
    view.RemoveAllRecords();
    view.SetIconSize(own->second.GetIconSize());
    view.SetOverlayMode(true);
    view.SetOwnBox(box);
    runtime->selection.clear();
    const SearchTarget target{pattern, view};
    CollectSearchMatches(target, box, L"当前组件");
    for (const auto& [other, record] : s_boxRuntimes) {
        if (other == box || !other || record.IsPseudoBox())
            continue;
        CollectSearchMatches(target, other, record.title.empty() ? L"其他组件" : record.title);
    }
}

} // namespace TessikDesktopContainer
