#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace hourglen {

/// An immutable list of immutable records, shared between versions of the document.
/// Copying a list copies one pointer; changing one element builds a new list that
/// shares every other element with the old one, so no operation deep-copies a ledger.
template <class T> class List {
public:
    using Ref = std::shared_ptr<const T>;
    using Refs = std::vector<Ref>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(typename Refs::const_iterator it)
            : m_it(it) {}
        reference operator*() const { return **m_it; }
        pointer operator->() const { return m_it->get(); }
        reference operator[](difference_type n) const { return *m_it[n]; }
        const_iterator& operator++() {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++m_it;
            return old;
        }
        const_iterator& operator--() {
            --m_it;
            return *this;
        }
        const_iterator operator--(int) {
            auto old = *this;
            --m_it;
            return old;
        }
        const_iterator& operator+=(difference_type n) {
            m_it += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            m_it -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.m_it - b.m_it;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_it == b.m_it; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.m_it <=> b.m_it;
        }
        /// The shared record the iterator stands on.
        const Ref& ref() const { return *m_it; }

    private:
        typename Refs::const_iterator m_it;
    };

    List()
        : m_refs(emptyRefs()) {}
    explicit List(Refs refs)
        : m_refs(std::make_shared<const Refs>(std::move(refs))) {}
    List(std::initializer_list<T> items) {
        Refs refs;
        refs.reserve(items.size());
        for (const T& item : items)
            refs.push_back(std::make_shared<const T>(item));
        m_refs = std::make_shared<const Refs>(std::move(refs));
    }

    std::size_t size() const { return m_refs->size(); }
    bool empty() const { return m_refs->empty(); }
    const T& operator[](std::size_t i) const { return *(*m_refs)[i]; }
    const T& front() const { return *m_refs->front(); }
    const T& back() const { return *m_refs->back(); }
    const Ref& ref(std::size_t i) const { return (*m_refs)[i]; }
    const Refs& refs() const { return *m_refs; }
    const_iterator begin() const { return const_iterator(m_refs->begin()); }
    const_iterator end() const { return const_iterator(m_refs->end()); }

    /// True when both lists are the very same list (not merely equal).
    bool sameAs(const List& other) const { return m_refs == other.m_refs; }
    /// A handle naming this very list for as long as the handle is kept (its address cannot
    /// pass to another list meanwhile), for remembering what was worked out about it.
    std::weak_ptr<const Refs> identity() const { return m_refs; }
    /// Whether this is the list `identity` was taken from.
    bool is(const std::weak_ptr<const Refs>& identity) const {
        return !identity.owner_before(m_refs) && !m_refs.owner_before(identity);
    }

    /// A new list with element `i` replaced.
    [[nodiscard]] List with(std::size_t i, T item) const {
        Refs refs = *m_refs;
        refs[i] = std::make_shared<const T>(std::move(item));
        return List(std::move(refs));
    }
    /// A new list with `item` appended.
    [[nodiscard]] List pushed(T item) const {
        Refs refs;
        refs.reserve(m_refs->size() + 1);
        refs = *m_refs;
        refs.push_back(std::make_shared<const T>(std::move(item)));
        return List(std::move(refs));
    }
    /// A new list without element `i`.
    [[nodiscard]] List without(std::size_t i) const {
        Refs refs = *m_refs;
        refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(i));
        return List(std::move(refs));
    }
    /// A new list keeping the elements for which `keep` is true; the same list when all are kept.
    template <class Pred> [[nodiscard]] List filtered(Pred keep) const {
        Refs refs;
        refs.reserve(m_refs->size());
        for (const Ref& r : *m_refs)
            if (keep(*r))
                refs.push_back(r);
        if (refs.size() == m_refs->size())
            return *this;
        return List(std::move(refs));
    }

    /// Index of the first element for which `pred` is true, or size() when none.
    template <class Pred> std::size_t indexWhere(Pred pred) const {
        for (std::size_t i = 0; i < m_refs->size(); ++i)
            if (pred(*(*m_refs)[i]))
                return i;
        return m_refs->size();
    }
    /// The first element for which `pred` is true, or nullptr.
    template <class Pred> const T* findWhere(Pred pred) const {
        for (const Ref& r : *m_refs)
            if (pred(*r))
                return r.get();
        return nullptr;
    }

private:
    static const std::shared_ptr<const Refs>& emptyRefs() {
        static const std::shared_ptr<const Refs> empty = std::make_shared<const Refs>();
        return empty;
    }

    std::shared_ptr<const Refs> m_refs;
};

} // namespace hourglen
