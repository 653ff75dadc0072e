#pragma once

#include "features/shop_setup/domain/business_type.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class GradientButton;
class HasShop;
class ShopController;
class SlidingPageStack;

// The first minute of a new owner: six pages (shop name and phone, business type, store slug,
// extra features, product variants, review) that end in one creation of the shop through the shop
// controller. The wizard writes nothing itself. Once the shop exists its success page shows; its
// button asks the controller and the has-shop answer to decide again, and the sign-in gate (which
// this page holds meanwhile) goes on to the main screen.
class ShopRegistrationWizard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReviewStep = 5;
    static constexpr int kPageSlideMs = 350;
    static constexpr int kCreatedSlideMs = 400;
    static inline const QString kCreateFailed = QStringLiteral("حدث خطأ أثناء إنشاء المتجر. حاول مرة أخرى.");

    struct Services {
        ShopController *shopController = nullptr;
        HasShop *hasShop = nullptr;  // decided again with the controller; may be null
        QString storeHost;           // the public store host of the link previews
        QRandomGenerator *random = nullptr;  // the fallback slug's digits; null: the system's
    };

    explicit ShopRegistrationWizard(Services services, QWidget *parent = nullptr);
    ~ShopRegistrationWizard() override;

    int currentStep() const { return m_step; }
    bool isCreating() const { return m_creating; }
    bool isEntering() const { return m_entering; }
    const std::optional<QString> &errorText() const { return m_error; }
    BusinessType businessType() const { return m_businessType; }
    bool installments() const { return m_installments; }
    bool loyalty() const { return m_loyalty; }
    bool advancedVariants() const { return m_advancedVariants; }
    bool slugTypedByHand() const { return m_slugTypedByHand; }
    SlidingPageStack *pages() const { return m_pages; }
    // Which of the last page's faces shows.
    enum class ReviewFace { review, creating, success };
    ReviewFace reviewFace() const;

    void _nextStep();
    void _prevStep();
    void _autoSlug();
    // Runs the creation once; a press while one runs does nothing.
    void _createShop();
    void selectBusinessType(BusinessType type);

    // The feature map of a creation: the three features every shop has, the type's recommended
    // ones, then the three switches over them.
    static QMap<QString, bool> featureMap(BusinessType type, bool installments, bool loyalty, bool advancedVariants);
    // The label of a step button: every arrow removed, the rest trimmed.
    static QString stepButtonLabel(const QString &label);
    static QString stepTitle(int step);
    static QString stepCounter(int step);

private:
    QWidget *buildHeader();
    QWidget *buildWelcomePage();
    QWidget *buildBusinessTypePage();
    QWidget *buildOnlineStorePage();
    QWidget *buildFeaturesPage();
    QWidget *buildVariantsPage();
    QWidget *buildReviewPage();
    QWidget *buildReviewFace();
    QWidget *buildCreatingFace();
    QWidget *buildSuccessFace();
    QPushButton *stepButton(const QString &label, QWidget *parent);
    void refresh();
    void refreshBusinessTiles();
    void refreshReview();
    void goTo(int step, int durationMs);
    void onShopState();
    void enter();
    void setHoldsGate(bool hold);
    QString trimmedName() const;
    QString trimmedPhone() const;
    QString trimmedSlug() const;
    std::optional<QString> slugError() const;
    QString storeLinkPreview() const;
    QRandomGenerator &random() const;
    static QCoro::Task<void> create(QPointer<ShopRegistrationWizard> self);

    Services m_services;
    int m_step = 0;
    bool m_creating = false;
    std::optional<QString> m_error;
    BusinessType m_businessType = BusinessType::retail;
    bool m_slugTypedByHand = false;
    bool m_installments = false;
    bool m_loyalty = false;
    bool m_advancedVariants = false;
    bool m_entering = false;
    bool m_recommendationsApplied = false;

    QWidget *m_header = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_counter = nullptr;
    QProgressBar *m_progress = nullptr;
    SlidingPageStack *m_pages = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_slug = nullptr;
    QPushButton *m_welcomeNext = nullptr;
    QPushButton *m_storeNext = nullptr;
    QLabel *m_slugError = nullptr;
    QWidget *m_slugPreview = nullptr;
    QLabel *m_slugPreviewText = nullptr;
    QList<QPair<BusinessType, QWidget *>> m_typeTiles;
    QCheckBox *m_installmentsSwitch = nullptr;
    QCheckBox *m_loyaltySwitch = nullptr;
    QCheckBox *m_variantsSwitch = nullptr;
    QLabel *m_variantsSubtitle = nullptr;
    QStackedWidget *m_reviewFaces = nullptr;
    QVBoxLayout *m_reviewRows = nullptr;
    QLabel *m_errorBox = nullptr;
    GradientButton *m_createButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QLabel *m_welcomeLine = nullptr;
    GradientButton *m_enterButton = nullptr;
};

} // namespace norvale
