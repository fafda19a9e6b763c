#pragma once
// A searchable list of one kind of synced record of a store. For now the section's
// placeholder, holding what the list will show.
#include "features/store/section_placeholder.h"

#include <string>
#include <vector>

class RecordListPage : public SectionPlaceholder {
    Q_OBJECT
public:
    struct Spec {
        std::string kind;       // the record store's entity name
        std::string title;      // the page title
        std::string titleField; // each row's title ("#" before the value when it is "id")
        std::vector<std::string> detailFields;  // shown under the title, joined by " · "
    };

    RecordListPage(int64_t storeId, Spec spec, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromStdString(spec.kind), QString::fromStdString(spec.title), parent),
          spec_(std::move(spec)) {}

    const Spec &spec() const { return spec_; }

private:
    Spec spec_;
};
