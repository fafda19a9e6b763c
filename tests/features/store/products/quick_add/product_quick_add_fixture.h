#pragma once
// The one-page product form over a real database, signed in to the fake marketplace with
// store 7 selected: a small catalog, the form in either mode, its fields by name and the
// label print replaced by a recorder.
#include "features/store/products/quick_add/product_quick_add_dialog.h"
#include "features/store/products/quick_add/product_quick_add_page.h"
#include "../editor/product_catalog_dialogs_fixture.h"

#include <QRadioButton>

namespace quick_add_test {

using namespace product_edit_test;
namespace qa = product_quick_add;

class QuickAddFixture : public CatalogDialogsFixture {
protected:
    void SetUp() override {
        CatalogDialogsFixture::SetUp();
        session->openSection(StoreNavSection::productQuickAdd);
        ProductQuickAddPage::setLabelPrint([this](QPointer<QWidget>, LocalProduct product, int64_t store,
                                                  QString storeName) -> QCoro::Task<void> {
            labels.push_back(product);
            labelStores.push_back(storeName);
            (void)store;
            co_return;
        });
    }
    void TearDown() override {
        ProductQuickAddPage::setLabelPrint(nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        CatalogDialogsFixture::TearDown();
    }

    // The form as the shell shows it (catalog mode) once its lookups are in.
    ProductQuickAddPage *openCatalogForm() {
        form = new ProductQuickAddPage(kStore, ProductQuickAddPage::Options{}, root);
        return show();
    }
    ProductQuickAddPage *show() {
        form->resize(root->size());
        root->show();
        form->show();
        if (!QTest::qWaitForWindowExposed(root)) return nullptr;
        if (!pollUntil([this] { return form && form->lookupsLoaded(); })) return nullptr;
        return form;
    }

    // The shown dialog of that object name, once it shows; null when none comes.
    static QDialog *dialogNamed(const char *name) {
        QDialog *found = nullptr;
        pollUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == QLatin1String(name))
                    found = d;
            return found != nullptr;
        });
        return found;
    }
    template <typename D> D *pressAdd(const char *button) {
        QTest::mouseClick(form->findChild<QWidget *>(QString::fromLatin1(button)), Qt::LeftButton);
        return waitForDialog<D>();
    }

    QLineEdit *edit(const char *name) const { return form ? form->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr; }
    void type(const char *name, const QString &text) {
        QLineEdit *field = edit(name);
        ASSERT_NE(field, nullptr) << name;
        retype(field, text);
    }
    void clickSave() { QTest::mouseClick(form->titleSaveButton(), Qt::LeftButton); }
    QRadioButton *taxMode(const char *name) const { return form->findChild<QRadioButton *>(QString::fromLatin1(name)); }
    bool snackShown(const QString &text) const {
        for (const auto &bar : snacks.bars)
            if (bar.text == text.toStdString()) return true;
        return false;
    }
    std::optional<QColor> snackColour(const QString &text) const {
        for (const auto &bar : snacks.bars)
            if (bar.text == text.toStdString()) return bar.colour;
        return std::nullopt;
    }

    QPointer<ProductQuickAddPage> form;
    std::vector<LocalProduct> labels;
    std::vector<QString> labelStores;
};

} // namespace quick_add_test
