#include "catalog/Property.h"

namespace {

// Shared options are in the state a fresh copy of them has (a copy starts
// without text cache and buttons) and carry no run-time marks, which the
// catalog refresh relies on when it finds them shared.
bool StartsAsCopy(const CPropertyOption& option) {
    if (option.m_bEnabled != 1 || option.m_bExcluded != 0 || !option.m_textCache.empty()) return false;
    for (const CPropertyButton* button : option.m_buttons)
        if (button != nullptr) return false;
    return true;
}

}  // namespace

COptionList& COptionList::operator=(Array&& options) {
    m_bDefinitionOptions = false;
    // An own array is kept, so that a pointer to it stays good.
    if (m_list && m_list.use_count() == 1) {
        *m_list = std::move(options);
        return *this;
    }
    auto list = std::make_shared<Array>();
    *list = std::move(options);
    m_list = std::move(list);
    return *this;
}

void COptionList::RemoveAll() {
    m_bDefinitionOptions = false;
    if (m_list && m_list.use_count() == 1)
        m_list->RemoveAll();
    else
        m_list.reset();
}

const COptionList::Array& COptionList::View() const {
    static const Array kNone;
    return m_list ? *m_list : kNone;
}

COptionList::Array& COptionList::Own() {
    // Whatever comes back may be changed: the options are this list's own from here on.
    m_bDefinitionOptions = false;
    if (!m_list) {
        m_list = std::make_shared<Array>();
    } else if (m_list.use_count() > 1) {
        // Shared options are never changed: the copy is what they were when shared.
        auto own = std::make_shared<Array>();
        CopyOwnedArray(*own, *m_list);
        m_list = std::move(own);
    }
    return *m_list;
}

void COptionList::CopyFrom(const COptionList& source) {
    if (&source == this) return;
    m_bDefinitionOptions = false;
    if (!source.m_list || source.m_list->IsEmpty()) {
        m_list.reset();
        return;
    }
    bool share = source.m_bShareable || source.m_bDefinitionOptions;
    for (const CPropertyOption* option : source.m_list->Items())
        if (!share || option == nullptr || !StartsAsCopy(*option)) {
            share = false;
            break;
        }
    if (share) {
        m_list = source.m_list;
        m_bDefinitionOptions = true;
        return;
    }
    auto own = std::make_shared<Array>();
    CopyOwnedArray(*own, *source.m_list);
    m_list = std::move(own);
}
