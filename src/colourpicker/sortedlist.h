#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace prismel {

// What went wrong in a list operation: the number a caller tells cases apart
// by, and a description where one is given.
struct ListError
{
    enum Number { None = 0, NoSuchKey = 5, OutOfRange = 9, KeyExists = 457 };

    Number number = None;
    QString description;

    explicit operator bool() const { return number != None; }
};

// An item, or why there is none.
template <typename Item> class ListResult
{
public:
    ListResult(Item item)
        : m_item { std::move(item) }
    {
    }
    ListResult(ListError error)
        : m_error { std::move(error) }
    {
    }

    [[nodiscard]] bool ok() const { return m_item.has_value(); }
    [[nodiscard]] const Item &value() const { return *m_item; }
    [[nodiscard]] const ListError &error() const { return m_error; }

private:
    std::optional<Item> m_item;
    ListError m_error;
};

// Items kept in ascending order of unique 32-bit keys, found by binary
// search. Positions count from 1.
template <typename Item> class SortedList
{
public:
    using Key = qint32;

    struct Position
    {
        bool found = false;
        // Where the key is, or where it would go.
        qsizetype index = 1;
    };

    [[nodiscard]] qsizetype count() const { return m_entries.size(); }

    [[nodiscard]] Position findItem(Key key) const
    {
        qsizetype lo = 1;
        qsizetype hi = count();
        while (lo <= hi) {
            qsizetype mid = (lo + hi) / 2;
            // Halves round to the even neighbour.
            if ((lo + hi) % 2 != 0 && mid % 2 != 0)
                ++mid;
            const Key at = m_entries.at(mid - 1).second;
            if (at == key)
                return { true, mid };
            if (at < key)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return { false, lo };
    }

    [[nodiscard]] ListError add(Item item, Key key)
    {
        const Position position = findItem(key);
        if (position.found)
            return { ListError::KeyExists, {} };
        m_entries.insert(position.index - 1, { std::move(item), key });
        return {};
    }

    ListResult<Item> remove(Key key)
    {
        const Position position = findItem(key);
        if (!position.found)
            return noSuchKey(key);
        return m_entries.takeAt(position.index - 1).first;
    }

    void clear()
    {
        m_entries.clear();
        m_entries.squeeze();
    }

    [[nodiscard]] ListResult<Item> itemByIndex(qsizetype index) const
    {
        if (index < 1 || index > count())
            return ListError { ListError::OutOfRange, {} };
        return m_entries.at(index - 1).first;
    }

    [[nodiscard]] ListResult<Key> keyByIndex(qsizetype index) const
    {
        if (index < 1 || index > count())
            return ListError { ListError::OutOfRange, {} };
        return m_entries.at(index - 1).second;
    }

    [[nodiscard]] ListResult<Item> itemByKey(Key key) const
    {
        const Position position = findItem(key);
        if (!position.found)
            return noSuchKey(key);
        return m_entries.at(position.index - 1).first;
    }

private:
    static ListError noSuchKey(Key key)
    {
        return { ListError::NoSuchKey,
                 QStringLiteral("There is no item with the key ") + QString::number(key) + u'.' };
    }

    QList<std::pair<Item, Key>> m_entries;
};

} // namespace prismel
