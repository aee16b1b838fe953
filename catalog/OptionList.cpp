#include "catalog/Property.h"

namespace {

// The state every copy of an option starts in (see the copy constructor).
bool StartsAsCopy(const CPropertyOption& option) {
    if (option.m_bEnabled != 1 || option.m_bExcluded != 0 || !option.m_textCache.empty()) return false;
    for (const CPropertyButton* button : option.m_buttons)
        if (button != nullptr) return false;
    return true;
}

}  // namespace

COptionList& COptionList::operator=(Array&& options) {
    auto list = std::make_shared<Array>();
    *list = std::move(options);
    m_list = std::move(list);
    return *this;
}

const COptionList::Array& COptionList::View() const {
    static const Array kNone;
    return m_list ? *m_list : kNone;
}

COptionList::Array& COptionList::Own() {
    if (!m_list) {
        m_list = std::make_shared<Array>();
    } else if (m_list.use_count() > 1) {
        // Shared options are never changed, so they are still in a copy's first state.
        auto own = std::make_shared<Array>();
        CopyOwnedArray(*own, *m_list);
        m_list = std::move(own);
    }
    return *m_list;
}

void COptionList::CopyFrom(const COptionList& source) {
    if (&source == this) return;
    if (!source.m_list || source.m_list->IsEmpty()) {
        m_list.reset();
        return;
    }
    bool share = source.m_bShareable;
    for (const CPropertyOption* option : source.m_list->Items())
        if (!share || option == nullptr || !StartsAsCopy(*option)) {
            share = false;
            break;
        }
    if (share) {
        m_list = source.m_list;
        return;
    }
    auto own = std::make_shared<Array>();
    CopyOwnedArray(*own, *source.m_list);
    m_list = std::move(own);
}
