// velmora_test_sign: the test signing key for tests written in other languages (the end-to-end
// journeys). Made with libsodium, like the key of the C++ tests.
//   velmora_test_sign keygen FOLDER       makes a key pair in FOLDER, prints the public key in
//                                         the form of the build setting (Base64 of the file)
//   velmora_test_sign sign FOLDER FILE    prints the .minisig text of FILE
// Exit code 0 on success, 2 for wrong arguments, 1 for any other failure.

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "support/signing/test_signing_key.h"

int main(int argc, char** argv) {
  using velmora::test::TestSigningKey;
  const std::string verb = argc > 1 ? argv[1] : "";
  try {
    if (verb == "keygen" && argc == 3) {
      TestSigningKey key;
      key.save(argv[2]);
      std::cout << key.public_key_base64() << "\n";
      return 0;
    }
    if (verb == "sign" && argc == 4) {
      std::ifstream in(argv[3], std::ios::binary);
      if (!in) throw std::runtime_error(std::string("can't read ") + argv[3]);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      std::cout << TestSigningKey::load(argv[2]).sign(bytes);
      return 0;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  std::cerr << "usage: velmora_test_sign keygen FOLDER | sign FOLDER FILE\n";
  return 2;
}
