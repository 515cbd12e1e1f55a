// Result codes of the key and signature operations.
#pragma once

#include <cstdint>

namespace nimbra::keys {

enum class ResultCode : int32_t {
  Ok = 0,
  OpenInput = 1,
  OpenOutput = 2,
  ReadKey = 3,
  DecryptKey = 4,
  ConvertKey = 5,
  BrokenNoOctet = 6,
  BrokenDsaParameters = 7,
  BrokenDsaPublicKey = 8,
  BrokenUnknown = 9,
  DecodeData = 10,
  OpenMemory = 11,
};

// An outcome (a struct with a `code` member) that failed with `code`.
template <class Outcome>
Outcome failure(ResultCode code) {
  Outcome outcome;
  outcome.code = code;
  return outcome;
}

}  // namespace nimbra::keys
