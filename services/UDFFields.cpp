/*
 * Registers TUDFFields with the class system; Count is the item count.
 */
#include "services/UDFFields.h"

namespace vorx {

KV_IMPLEMENT_CLASS(TUDFFields);

int TUDFFields::Count() const {
    return static_cast<int>(Items.size());
}

} // namespace vorx
