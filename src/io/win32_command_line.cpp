#include "io/win32_support.hpp"
// The Win32 declarations first: shellapi.h builds on them.
#include <shellapi.h>

#include <iostream>
#include <streambuf>

#include "io/command_line.hpp"
#include "io/errors.hpp"

namespace v4 {
namespace {

// The length of the part of `bytes` that does not end inside a UTF-8 sequence.
std::size_t CompleteUtf8Length(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto b = static_cast<unsigned char>(bytes[size - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: the sequence began earlier
    const std::size_t needs = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return back < needs ? size - back : size;
  }
  return size;
}

// A standard stream of the program, line by line: to a console as UTF-16 (WriteConsoleW), to a
// file or pipe as the UTF-8 bytes themselves.
class StandardBuffer final : public std::streambuf {
 public:
  explicit StandardBuffer(DWORD which) : handle_(::GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
               ::GetConsoleMode(handle_, &mode) != 0;
  }

  // Writes what is pending; `all` also writes an unfinished UTF-8 sequence at its end, which
  // otherwise waits for the rest of its bytes.
  int Flush(bool all) {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
      pending_.clear();
      return 0;
    }
    bool written = true;
    if (console_) {
      const std::size_t complete = all ? pending_.size() : CompleteUtf8Length(pending_);
      const std::wstring wide = win32::Wide(std::string_view(pending_).substr(0, complete));
      std::size_t done = 0;
      while (written && done < wide.size()) {
        DWORD count = 0;
        written = ::WriteConsoleW(handle_, wide.data() + done,
                                  static_cast<DWORD>(wide.size() - done), &count, nullptr) != 0;
        done += count;
      }
      pending_.erase(0, complete);
    } else {
      std::size_t done = 0;
      while (written && done < pending_.size()) {
        DWORD count = 0;
        written = ::WriteFile(handle_, pending_.data() + done,
                              static_cast<DWORD>(pending_.size() - done), &count, nullptr) != 0;
        done += count;
      }
      pending_.clear();
    }
    return written ? 0 : -1;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }

  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    pending_.append(bytes, static_cast<std::size_t>(count));
    if (pending_.find('\n') != std::string::npos && Flush(false) != 0) return 0;
    return count;
  }

  int sync() override { return Flush(false); }

 private:
  HANDLE handle_;
  bool console_ = false;
  std::string pending_;
};

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(win32::Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

struct ConsoleText::Streams {
  StandardBuffer out{STD_OUTPUT_HANDLE};
  StandardBuffer err{STD_ERROR_HANDLE};
  std::streambuf* old_out = nullptr;
  std::streambuf* old_err = nullptr;
};

ConsoleText::ConsoleText() : streams_(std::make_unique<Streams>()) {
  std::cout.flush();
  std::cerr.flush();
  streams_->old_out = std::cout.rdbuf(&streams_->out);
  streams_->old_err = std::cerr.rdbuf(&streams_->err);
}

ConsoleText::~ConsoleText() {
  streams_->out.Flush(true);
  streams_->err.Flush(true);
  std::cout.rdbuf(streams_->old_out);
  std::cerr.rdbuf(streams_->old_err);
}

}  // namespace v4
