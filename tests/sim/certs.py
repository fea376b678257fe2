"""Certificates for the simulators: server certificates signed by the tests' authority
(tests/support/make_test_pki.py), with bad variants, and node certificates issued from a
certificate request.

Command line (used by the C++ tests):
    certs.py server CADIR OUT NAME
                                 writes OUT/server.pem (NAME and 127.0.0.1) and OUT/server.key,
                                 signed by CADIR's authority
    certs.py csr NAME            prints a certificate request for NAME
"""

import datetime
import ipaddress
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

DAY = datetime.timedelta(days=1)


def _now():
    return datetime.datetime.utcnow().replace(microsecond=0)


def new_key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)


def key_pem(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                             serialization.NoEncryption()).decode()


def cert_pem(cert):
    return cert.public_bytes(serialization.Encoding.PEM).decode()


def load_ca(cert_path, key_path):
    with open(cert_path, "rb") as f:
        cert = x509.load_pem_x509_certificate(f.read())
    with open(key_path, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    return cert, key


def validity(variant):
    """not_before, not_after for a variant: good, expired or notyet."""
    now = _now()
    if variant == "expired":
        return now - 30 * DAY, now - DAY
    if variant == "notyet":
        return now + DAY, now + 30 * DAY
    return now - DAY, now + 365 * DAY


def _leaf(subject_cn, public_key, ca_cert, ca_key, variant, extensions):
    not_before, not_after = validity(variant)
    builder = (x509.CertificateBuilder()
               .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, subject_cn)]))
               .issuer_name(ca_cert.subject)
               .public_key(public_key)
               .serial_number(x509.random_serial_number())
               .not_valid_before(not_before).not_valid_after(not_after)
               .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
               .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()),
                              critical=False))
    for extension, critical in extensions:
        builder = builder.add_extension(extension, critical=critical)
    return builder.sign(ca_key, hashes.SHA256())


def server_cert(ca_cert, ca_key, dns_names, ips, variant="good"):
    """A server certificate naming dns_names and ips; returns (cert, key)."""
    key = new_key()
    names = [x509.DNSName(n) for n in dns_names] + [x509.IPAddress(ipaddress.ip_address(i)) for i in ips]
    extensions = [(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), False)]
    if names:
        extensions.append((x509.SubjectAlternativeName(names), False))
    cn = dns_names[0] if dns_names else "server"
    return _leaf(cn, key.public_key(), ca_cert, ca_key, variant, extensions), key


def node_cert_from_csr(csr_pem, ca_cert, ca_key, variant="good"):
    """The node certificate for a certificate request (PEM text)."""
    csr = x509.load_pem_x509_csr(csr_pem.encode() if isinstance(csr_pem, str) else csr_pem)
    cns = csr.subject.get_attributes_for_oid(NameOID.COMMON_NAME)
    cn = cns[0].value if cns else "node"
    extensions = [(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.CLIENT_AUTH]), False)]
    return _leaf(cn, csr.public_key(), ca_cert, ca_key, variant, extensions)


def make_csr(common_name):
    """A key and a certificate request (PEM texts), as the local service would send."""
    key = new_key()
    csr = (x509.CertificateSigningRequestBuilder()
           .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)]))
           .sign(key, hashes.SHA256()))
    return key_pem(key), csr.public_bytes(serialization.Encoding.PEM).decode()


def _write(path, text):
    with open(path, "w") as f:
        f.write(text)


def main(argv):
    if len(argv) == 5 and argv[1] == "server":
        ca_cert, ca_key = load_ca(f"{argv[2]}/ca.pem", f"{argv[2]}/ca.key")
        cert, key = server_cert(ca_cert, ca_key, [argv[4]], ["127.0.0.1"])
        _write(f"{argv[3]}/server.pem", cert_pem(cert))
        _write(f"{argv[3]}/server.key", key_pem(key))
        return 0
    if len(argv) == 3 and argv[1] == "csr":
        key, csr = make_csr(argv[2])
        sys.stdout.write(csr)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
