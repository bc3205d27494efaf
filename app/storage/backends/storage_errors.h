#pragma once
// The errors of local storage. Callers tell them apart: a decryption failure on
// a normal launch means damaged data and a wipe, anything else stops the start.
#include <stdexcept>
#include <string>

namespace lumvale {

// Any failure to decrypt a stored value: wrong key, altered envelope, bad text.
// It carries no message on purpose: nothing about the data may leak.
class StorageDecryptionException : public std::exception {
public:
    const char* what() const noexcept override { return "StorageDecryptionException"; }
};

// A write or removal that did not read back as intended.
class StorageStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file-system failure of a backend (create, write, rename, remove, decode).
class StorageFileError : public std::runtime_error {
public:
    StorageFileError(const std::string& operation, const std::string& path, const std::string& reason)
        : std::runtime_error(operation + " failed for " + path + ": " + reason) {}
};

// A stored value that is not of the form its reader needs.
class StoredValueFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An argument outside its contract, naming the argument.
class StorageArgumentError : public std::invalid_argument {
public:
    StorageArgumentError(const std::string& name, const std::string& message)
        : std::invalid_argument("Invalid argument (" + name + "): " + message), _name(name), _message(message) {}
    const std::string& name() const { return _name; }
    const std::string& message() const { return _message; }

private:
    std::string _name;
    std::string _message;
};

}  // namespace lumvale
