/*
 * Helpers for a list of strings in which only the part after the first `at` characters is edited,
 * up to `most` characters. click selects a row and fills the edit text from it. update writes the
 * edit text back after the kept prefix, then selects the next row, wrapping to the first.
 */
#include "plugin/frame/AliasEditor.h"

#include <algorithm>
#include <cctype>

void TOrvAliasEditor::Sort(std::vector<std::string>& items)
{
    // Case-insensitive order, stable so items that are equal apart from case keep their order,
    // e.g. "b","A","a" becomes "A","a","b".
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
}

void TOrvAliasEditor::click(const std::vector<std::string>& items, int row, int& selected, std::string& edit,
                            size_t at, size_t most)
{
    // A row outside the list leaves both the selection and the edit text unchanged.
    if (row < 0 || row >= int(items.size()))
        return;
    selected = row;
    edit = from(items[size_t(row)], at, most);
}

void TOrvAliasEditor::update(std::vector<std::string>& items, int& selected, std::string& edit, size_t at,
                             size_t most)
{
    // Without a valid selection the edit text is kept.
    if (selected < 0 || selected >= int(items.size()))
        return;
    std::string& item = items[size_t(selected)];
    // An item shorter than `at` is kept whole before the edit text.
    item = item.substr(0, at) + edit.substr(0, most);
    edit.clear();
    // The edit text is cleared first, then filled again by click for the next row.
    click(items, selected + 1 < int(items.size()) ? selected + 1 : 0, selected, edit, at, most);
}
