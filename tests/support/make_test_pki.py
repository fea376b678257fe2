#!/usr/bin/python3
"""Writes the tests' own certificate authority and certificates into a folder.

For every name N it writes N.pem (the certificate) and N.key (its private key, PEM, no pass
phrase). Nothing here is shipped: the product trusts only its built-in CA or the file that the
global setting "ca_file" names, and the tests point that setting at ca.pem.
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import NameOID

out = sys.argv[1]
now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
day = datetime.timedelta(days=1)


def write(name, cert, key):
    with open(os.path.join(out, name + ".pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(os.path.join(out, name + ".key"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))


def name_of(*common_names, org="Corvanti tests"):
    attributes = [x509.NameAttribute(NameOID.ORGANIZATION_NAME, org)]
    attributes += [x509.NameAttribute(NameOID.COMMON_NAME, cn) for cn in common_names]
    return x509.Name(attributes)


def make_ca(name, subject, key, issuer=None, issuer_key=None):
    builder = (x509.CertificateBuilder()
               .subject_name(subject)
               .issuer_name(issuer.subject if issuer else subject)
               .public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - 30 * day)
               .not_valid_after(now + 3650 * day)
               .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
               .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False),
                              critical=True))
    cert = builder.sign(issuer_key or key, hashes.SHA256())
    write(name, cert, key)
    return cert, key


def make_leaf(name, issuer, issuer_key, common_names=("leaf",), dns=(), ips=(), start=None, end=None,
              self_signed=False):
    key = ec.generate_private_key(ec.SECP256R1())
    subject = name_of(*common_names)
    builder = (x509.CertificateBuilder()
               .subject_name(subject)
               .issuer_name(subject if self_signed else issuer.subject)
               .public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(start or now - day)
               .not_valid_after(end or now + 365 * day)
               .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True))
    names = [x509.DNSName(d) for d in dns] + [x509.IPAddress(ipaddress.ip_address(i)) for i in ips]
    if names:
        builder = builder.add_extension(x509.SubjectAlternativeName(names), critical=False)
    cert = builder.sign(key if self_signed else issuer_key, hashes.SHA256())
    write(name, cert, key)


ca, ca_key = make_ca("ca", name_of("Corvanti test root CA"), rsa.generate_private_key(65537, 2048))
inter, inter_key = make_ca("intermediate", name_of("Corvanti test intermediate CA"),
                           ec.generate_private_key(ec.SECP256R1()), ca, ca_key)
other, other_key = make_ca("other_ca", name_of("Some other CA"), ec.generate_private_key(ec.SECP256R1()))

# Web servers, for the host-name checks.
make_leaf("srv_dns", ca, ca_key, ("fallback-cn.example",), dns=("web.corvanti.test",))
make_leaf("srv_ip4", ca, ca_key, ("fallback-cn.example",), ips=("127.0.0.1",))
make_leaf("srv_ip6", ca, ca_key, ("fallback-cn.example",), ips=("::1",))
make_leaf("srv_dotted_dns", ca, ca_key, ("fallback-cn.example",), dns=("127.0.0.1",))
make_leaf("srv_case", ca, ca_key, ("fallback-cn.example",), dns=("Web.Corvanti.Test",))
make_leaf("srv_wildcard", ca, ca_key, ("fallback-cn.example",), dns=("*.corvanti.test",))
make_leaf("srv_cn_only", ca, ca_key, ("cn.corvanti.test",))
make_leaf("srv_cn_ip", ca, ca_key, ("127.0.0.1",))
make_leaf("srv_two_cn", ca, ca_key, ("first.corvanti.test", "last.corvanti.test"))
make_leaf("srv_san_and_cn", ca, ca_key, ("cn.corvanti.test",), dns=("web.corvanti.test",))
make_leaf("srv_expired", ca, ca_key, dns=("web.corvanti.test",), start=now - 30 * day, end=now - day)
make_leaf("srv_future", ca, ca_key, dns=("web.corvanti.test",), start=now + day, end=now + 30 * day)
make_leaf("srv_other_ca", other, other_key, dns=("web.corvanti.test",))
make_leaf("srv_via_intermediate", inter, inter_key, dns=("web.corvanti.test",))

# Node certificates, for the identity checks.
make_leaf("node_ok", ca, ca_key, ("node-ok",))
make_leaf("node_via_intermediate", inter, inter_key, ("node-inter",))
make_leaf("node_expired", ca, ca_key, ("node-expired",), start=now - 30 * day, end=now - day)
make_leaf("node_future", ca, ca_key, ("node-future",), start=now + day, end=now + 30 * day)
make_leaf("node_other_ca", other, other_key, ("node-other",))
make_leaf("node_self_signed", None, None, ("node-self",), self_signed=True)
