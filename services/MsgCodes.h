#pragma once
// The codes of the host's messages the product shows (ShowMsg and the helpers that
// pass a code on). The host looks a message up by kind and code together, so one
// code may carry a different message under each kind: each constant is named after
// the message of the kind it is shown with, which leads its comment (C confirm,
// D save or discard, E error, I information, W warning).

namespace vorx {

// ---- General messages (000xxx) ----------------------------------------------------------
inline constexpr const char* MsgDeleteRecord = "000001";      // C: delete this record?
inline constexpr const char* MsgSaveNewRecord = "000001";     // D: save the new record?
inline constexpr const char* MsgNotFoundOrInvalid = "000001"; // E: %s does not exist or is invalid
inline constexpr const char* MsgQueryFailed = "000001";       // W: the query failed
inline constexpr const char* MsgDiscardChanges = "000002";    // C: discard the changes?
inline constexpr const char* MsgSaveChanges = "000002";       // D: save the changes?
inline constexpr const char* MsgAlreadyExists = "000002";     // E: %s already exists
inline constexpr const char* MsgFieldRequired = "000003";     // E: %s must not be empty
inline constexpr const char* MsgDiscardNewRecord = "000004";  // C: discard the new record?
inline constexpr const char* MsgNoProgramRights = "000004";   // E: no rights for this program
inline constexpr const char* MsgNotFoundContinue = "000004";  // W: %s does not exist, continue?
inline constexpr const char* MsgDeleteLine = "000005";        // C: delete this line?
inline constexpr const char* MsgInvalidDate = "000005";       // E: invalid date
inline constexpr const char* MsgExistsContinue = "000005";    // W: %s exists already, continue?
inline constexpr const char* MsgValueChanged = "000006";      // I: %s was changed to %s
inline constexpr const char* MsgDeleteFailed = "000007";      // E: the record was not deleted
inline constexpr const char* MsgSaveFailed = "000008";        // E: the record was not saved
inline constexpr const char* MsgErrorText = "000032";         // E: the caller's text (%s)
inline constexpr const char* MsgNoDocumentNumber = "000033";  // E: no document number obtained
inline constexpr const char* MsgTooFewParameters = "000038";  // E: too few parameters to run

// ---- Field and document checks (100xxx) -------------------------------------------------
inline constexpr const char* MsgInvalidMonth = "100002";           // E: month not 1 to 12
inline constexpr const char* MsgPricingQtyNegative = "100002";     // W: pricing qty < 0, continue?
inline constexpr const char* MsgZeroExchangeRate = "100006";       // E: exchange rate is zero
inline constexpr const char* MsgNotDocumentType = "100007";        // E: %s: no type of this program
inline constexpr const char* MsgLotNotFoundContinue = "100007";    // W: no such lot, continue?
inline constexpr const char* MsgNegativeValue = "100012";          // E: %s must not be negative
inline constexpr const char* MsgBeforeClosingDate = "100013";      // E: %s before the closing date
inline constexpr const char* MsgReturnExceedsLeft = "100016";      // E: return qty above the rest
inline constexpr const char* MsgItemDiffersFromOrder = "100018";   // E: item not the order line's
inline constexpr const char* MsgTaxIdCheckDigit = "100021";        // W: tax id check digit, go on?
inline constexpr const char* MsgUnitNotConvertible = "100026";     // E: %s: unit with no conversion
inline constexpr const char* MsgOrderLineMissing = "100036";       // E: no such order line
inline constexpr const char* MsgInvoiceNumberForm = "100044";      // E: invoice number form wrong
inline constexpr const char* MsgOrderReceiptMismatch = "100061";   // E: order/receipt not matching
inline constexpr const char* MsgReceiptNotOfOrder = "100066";      // E: receipt not of the order
inline constexpr const char* MsgInvoicePattern = "100068";         // E: invoice no. not AA+8 digits
inline constexpr const char* MsgWarningText = "100079";            // W: the caller's text (%s)
inline constexpr const char* MsgStockShort = "100084";             // W: stock short, continue?
inline constexpr const char* MsgInvoicePatternContinue = "100088"; // W: not AA+8 digits, go on?
inline constexpr const char* MsgPackedStockShort = "100091";       // W: packed stock short, go on?
inline constexpr const char* MsgWarehouseNotOfFactory = "100099";  // E: warehouse not the factory's
inline constexpr const char* MsgLotRequired = "100161";            // E: lot item needs a lot
inline constexpr const char* MsgSupplierClosed = "100174";         // E: the supplier is closed
inline constexpr const char* MsgInvalidTime = "100187";            // E: invalid time
inline constexpr const char* MsgAboveMaximum = "100280";           // E: %s too large, at most %s
inline constexpr const char* MsgReturnExceedsReceipt = "100287";   // E: above receipt's rest/date
inline constexpr const char* MsgBelowMinimum = "100288";           // E: %s too small, at least %s
inline constexpr const char* MsgInvalidInvoiceKind = "100312";     // E: invalid invoice kind
inline constexpr const char* MsgReturnAbovePriceLimit = "100344";  // E: return above price limit
inline constexpr const char* MsgTradeFlowElsewhere = "100401";     // E: trade flow of another db
inline constexpr const char* MsgTransferredNoUnconfirm = "100402"; // E: transferred, no unconfirm
inline constexpr const char* MsgTradeFlowNeedsReceipt = "100765";  // E: trade flow needs a receipt

// ---- Document flow, rights and serial numbers (200xxx) ----------------------------------
inline constexpr const char* MsgSignOffSent = "200007";            // I: the sign-off job was sent
inline constexpr const char* MsgShelfLifeDatesRequired = "200091"; // E: shelf-life item needs dates
inline constexpr const char* MsgSignOffSendFailed = "200128";      // E: sign-off job not sent
inline constexpr const char* MsgSignOffExists = "200129";          // E: sign-off job exists already
inline constexpr const char* MsgSupplierSuspended = "200135";      // E: the supplier is suspended
inline constexpr const char* MsgPackingExceedsLeft = "200176";     // E: packing qty above the rest
inline constexpr const char* MsgLotsMissingContinue = "200240";    // W: lines lack a lot, continue?
inline constexpr const char* MsgClearOrderReference = "200385";    // W: item differs, clear order?
inline constexpr const char* MsgLocationRequired = "200420";       // E: storage location required
inline constexpr const char* MsgOutsourcedConfirmed = "200467";    // E: outsourced return confirmed
inline constexpr const char* MsgNoBaseRights = "200570";           // E: no base rights, document
inline constexpr const char* MsgNoBaseRightsFor = "200571";        // E: no rights for base data: %s
inline constexpr const char* MsgNoLineBaseRights = "200572";       // E: no base rights, lines
inline constexpr const char* MsgNoLineBaseRightsFor = "200573";    // E: no rights, lines: %s
inline constexpr const char* MsgNoDetailBaseRights = "200574";     // E: no base rights, details
inline constexpr const char* MsgNoDetailBaseRightsFor = "200575";  // E: no rights, details: %s
inline constexpr const char* MsgInvalidYearMonth = "200820";       // E: invalid year and month
inline constexpr const char* MsgItemBlocked = "200875";            // E: the item is blocked
inline constexpr const char* MsgNoEngineeringItems = "200954";     // E: type bars engineering items
inline constexpr const char* MsgLotSerialMismatch = "201015";      // E: lot not the serial numbers'
inline constexpr const char* MsgLineHasSerialNumbers = "201075";   // E: the line has serial numbers

} // namespace vorx
