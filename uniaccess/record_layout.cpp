/*
 * Lays out a fixed-size record image from field descriptions, placing each field at the running
 * offset with the byte count ImageBytes gives its type, and writes single values into it. The
 * writers go by the slot's type or size and skip fields of another kind. All of them except
 * PutDateTime also set the trailing presence byte. Clear zeroes the image and then marks every
 * date field as having no date.
 */
#include "uniaccess/record_layout.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "dataset/field.h"
#include "platform/text.h"

namespace uniaccess {

using dataset::TFieldType;

// NaN marks an absent date because no ordinary date-time number is NaN. IsNoDate must test with
// isnan, since NaN never compares equal, not even to itself.
platform::DateTime NoDate() {
  return std::numeric_limits<double>::quiet_NaN();
}

bool IsNoDate(platform::DateTime value) {
  return std::isnan(value);
}

int Backend::RecordSize(const RecordLayout& layout) {
  return layout.RecordSize();
}

int ImageBytes(TFieldType type, int size) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      // For example, width 10 takes 12 bytes: 11 are handed to PutStringData and the presence byte
      // is last.
      return size + 2;
    case TFieldType::ftInteger:
      return 4 + 1;
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
      return 8 + 1;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTime:
      return 8;
    default:
      return dataset::IsBlobFieldType(type) ? 8 + 1 : 0;
  }
}

RecordLayout::RecordLayout(const std::vector<UniFieldDesc>& fields) {
  for (const UniFieldDesc& desc : fields) {
    FieldSlot slot;
    slot.desc = desc;
    slot.offset = recordSize_;
    // Offsets accumulate in field order. An integer (5 bytes), a string of width 3 (5 bytes) and a
    // date (8 bytes) sit at 0, 5 and 10, for a record of 18.
    slot.bytes = ImageBytes(desc.type, desc.size);
    recordSize_ += slot.bytes;
    slots_.push_back(std::move(slot));
  }
}

int RecordLayout::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (platform::SameText(slots_[i].desc.name, name))
      return static_cast<int>(i);
  }
  return -1;
}

void RecordLayout::PutText(uint8_t* image, int index, std::string_view text) const {
  const FieldSlot& slot = Slot(index);
  if (slot.bytes == 0)
    return;
  const int width = slot.bytes - 2;
  // The text is cut to the field's width in bytes before it is stored.
  const std::string_view cut = platform::Utf8Prefix(text, static_cast<size_t>(width));
  dataset::PutStringData(cut, width, reinterpret_cast<char*>(image + slot.offset));
  image[slot.PresenceOffset()] = 1;
}

void RecordLayout::PutInteger(uint8_t* image, int index, int64_t value) const {
  const FieldSlot& slot = Slot(index);
  if (slot.desc.type == TFieldType::ftInteger) {
    // Values beyond 32 bits keep only their low 32 bits, so columns that may exceed them are
    // described as ftLargeint.
    const auto narrow = static_cast<int32_t>(value);
    std::memcpy(image + slot.offset, &narrow, 4);
  } else if (slot.desc.type == TFieldType::ftLargeint) {
    std::memcpy(image + slot.offset, &value, 8);
  } else {
    return;
  }
  image[slot.PresenceOffset()] = 1;
}

void RecordLayout::PutFloat(uint8_t* image, int index, double value) const {
  const FieldSlot& slot = Slot(index);
  if (slot.desc.type != TFieldType::ftFloat)
    return;
  std::memcpy(image + slot.offset, &value, 8);
  image[slot.PresenceOffset()] = 1;
}

void RecordLayout::PutDateTime(uint8_t* image, int index, platform::DateTime value) const {
  const FieldSlot& slot = Slot(index);
  if (slot.bytes == 8)
    std::memcpy(image + slot.offset, &value, 8);
}

void RecordLayout::PutBlobReference(uint8_t* image, int index, int64_t reference) const {
  const FieldSlot& slot = Slot(index);
  if (!slot.IsBlob())
    return;
  std::memcpy(image + slot.offset, &reference, 8);
  image[slot.PresenceOffset()] = 1;
}

int64_t RecordLayout::BlobReference(const uint8_t* image, int index) const {
  int64_t reference = kBlobInResult;
  std::memcpy(&reference, image + Slot(index).offset, 8);
  return reference;
}

void RecordLayout::Clear(uint8_t* image) const {
  std::memset(image, 0, static_cast<size_t>(recordSize_));
  for (size_t i = 0; i < slots_.size(); ++i) {
    switch (slots_[i].desc.type) {
      case TFieldType::ftDate:
      case TFieldType::ftDateTime:
      case TFieldType::ftTime:
        // The memset left 0.0 in date fields, which is an ordinary date-time number. NaN is
        // written instead so these fields read as no value.
        PutDateTime(image, static_cast<int>(i), NoDate());
        break;
      default:
        break;
    }
  }
}

}  // namespace uniaccess
