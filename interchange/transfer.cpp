#include "interchange/transfer.h"

#include <cstdio>

#include "platform/user_dialogs.h"

namespace interchange {

std::string Translated(const TMessageTranslator& translator, std::string_view text) {
  return translator ? translator(text) : std::string(text);
}

TTransferResult FinishExport(const TTransferResult& result, const std::string& fileName, bool okMsg,
                             const std::string& caption, const TMessageTranslator& translator) {
  if (!result.Cancelled() && okMsg) {
    platform::Dialogs().ShowMessage(Translated(translator, "Exported ") +
                                        std::to_string(result.records) +
                                        Translated(translator, " records to ") + fileName,
                                    caption);
  }
  return result;
}

void CancelPendingRecord(dataset::TDataSet& dataSet) noexcept {
  try {
    const dataset::TDataSetState state = dataSet.State();
    if (state == dataset::TDataSetState::dsInsert || state == dataset::TDataSetState::dsEdit) {
      dataSet.Cancel();
    }
  } catch (...) {
    // The original error is what the caller needs to see.
  }
}

}  // namespace interchange
