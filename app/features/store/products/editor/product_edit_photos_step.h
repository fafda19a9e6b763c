#pragma once
// Step 2 of the product editor: the product's photos. Each picked image goes through the
// image editor and is copied into the product's photo folder as a photo pending upload;
// the upload runs in the background inside the app's one push. The photo state lives
// here, owned by the editor page; the step's widgets only show it.
#include "data/local/product_image_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ProductEditPage;
class QWidget;

namespace product_edit_photos {

namespace text {
inline constexpr const char *kHelp = "Pick a photo \u2192 crop / edit (rotate, filters, text) \u2192 save offline, then "
                                     "sync. Tap a photo to edit again.";
inline constexpr const char *kAdd = "Add";
inline constexpr const char *kAddAndEdit = "Add & edit photos (offline OK)";
inline constexpr const char *kPending = "Pending sync";
inline constexpr const char *kEditPhoto = "Edit photo";
inline constexpr const char *kRemovePhoto = "Remove photo";
inline constexpr const char *kSaveFirst = "Save Step 1 details first, then add photos";
inline constexpr const char *kSaved = "Photo saved. Syncing in background\u2026";
inline constexpr const char *kUpdated = "Photo updated. Syncing in background\u2026";
inline constexpr const char *kLocalMissing = "Local file missing \u2014 re-sync photos first";
inline constexpr const char *kAddFailed = "Could not add photo";
inline constexpr const char *kUpdateFailed = "Could not update photo";
inline constexpr const char *kRemoveFailed = "Could not remove photo";
} // namespace text

inline constexpr int kTileSize = 96;
inline constexpr int kTileGap = 10;

// Object names of what tests and the keyboard walk look for; a photo's controls carry
// its position in the list ("productPhoto:0", "productPhotoEdit:0", "productPhotoRemove:0").
inline constexpr const char *kStepName = "productEditPhotos";
inline constexpr const char *kAddTileName = "productPhotoAdd";
inline constexpr const char *kAddButtonName = "productPhotoAddAndEdit";
QString tileName(int index);
QString editName(int index);
QString removeName(int index);

// The payload of "product.image.remove": {"product_id", "image"}.
Json removePayload(int64_t productId, const std::string &name);

} // namespace product_edit_photos

class ProductEditPhotos : public QObject {
    Q_OBJECT
public:
    explicit ProductEditPhotos(ProductEditPage *page);

    const std::vector<ProductImageRef> &images() const { return images_; }
    bool photoBusy() const { return photoBusy_; }

    // Reloads the photo list of the product the editor knows (its saved id, else the id
    // it was opened with).
    QCoro::Task<void> loadImages();
    // True when the product has an id, after a silent save when it has a name; else says
    // to fill Step 1 and shows it.
    QCoro::Task<bool> ensureProductSavedForPhotos();
    QCoro::Task<void> pickPhotos();
    QCoro::Task<void> editPhoto(ProductImageRef photo);
    QCoro::Task<void> removePhoto(ProductImageRef photo);

    // The step's content: title, help line, the tiles and the add button. It follows
    // this state while it is shown.
    QWidget *buildStep();

    // A tile's picture: the local file when it exists, else the one at the photo's web
    // address (fetched once, in the background: none until it came, a null picture when
    // it could not be loaded); none when the photo has neither.
    std::optional<QPixmap> pictureOf(const ProductImageRef &photo);

signals:
    void changed();

private:
    // Holds photoBusy on from its making to its end, whatever ends the action.
    class BusyScope;
    void setBusy(bool busy);
    QCoro::Task<void> fetchRemote(QString url);
    // Starts the upload of the product's pending photos; nobody waits for it.
    void startUpload(int64_t productId);

    ProductEditPage *page_;
    std::vector<ProductImageRef> images_;
    bool photoBusy_ = false;
    std::map<QString, QPixmap> files_;
    std::map<QString, std::optional<QPixmap>> remote_;
};
