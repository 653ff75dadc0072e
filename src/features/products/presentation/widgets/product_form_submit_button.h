#pragma once

#include <QPushButton>

#include <functional>

namespace norvale {

// The full-width blue button at the foot of the form; disabled with "جاري الحفظ..." and a
// white ring while the product is being saved.
class ProductFormSubmitButton : public QPushButton {
    Q_OBJECT
public:
    ProductFormSubmitButton(bool loading, bool editing, std::function<void()> onSubmit, QWidget *parent = nullptr);
};

} // namespace norvale
