#!/usr/bin/env bash
# Makes the test certificates in DIR: a CA (ca.pem), a good server certificate for 127.0.0.1
# and localhost signed by it (good.pem/good.key), a self-signed one (self.pem/self.key), an
# expired one signed by the CA (expired.pem/expired.key) and one for another host
# (wronghost.pem/wronghost.key).
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
q() { openssl "$@" >/dev/null 2>&1; }
q req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Pernoly Test CA"
mkdir -p db
: > db/index.txt
echo 1000 > db/serial
cat > ca.cnf <<CNF
[ ca ]
default_ca = test
[ test ]
dir = .
database = db/index.txt
serial = db/serial
new_certs_dir = db
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = copy
[ any ]
commonName = supplied
CNF
sign() {  # name cn san start end
  q req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" -addext "subjectAltName=$3"
  q ca -batch -config ca.cnf -in "$1.csr" -out "$1.pem" -startdate "$4" -enddate "$5" -notext
}
sign good 127.0.0.1 "IP:127.0.0.1,DNS:localhost" 20200101000000Z 20991231000000Z
sign expired 127.0.0.1 "IP:127.0.0.1,DNS:localhost" 20200101000000Z 20200201000000Z
sign wronghost other.example "DNS:other.example" 20200101000000Z 20991231000000Z
q req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -days 30 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"
test -s good.pem && test -s expired.pem && test -s wronghost.pem && test -s self.pem
