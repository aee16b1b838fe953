# Independent computation of the signed header block of the signer test, with
# Python's hashlib and hmac. Run once; its output is sigv4_expected.txt.
import calendar
import hashlib
import hmac
import sys
import time

NOW = calendar.timegm((2024, 3, 5, 6, 7, 8, 0, 0, 0))
HOST, PATH = "bucket.example", "/0/Wdq/misc/design_0.mod"
KEY, SECRET = "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"

date = time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(NOW))
stamp = time.strftime("%Y%m%d", time.gmtime(NOW))
headers = [("Host", HOST), ("Expect", "100-continue"), ("Content-Length", "0"),
           ("x-amz-content-sha256", "UNSIGNED-PAYLOAD"), ("x-amz-date", date)]
canon = sorted((n.lower(), v) for n, v in headers)
signed = ";".join(n for n, _ in canon)
request = "\n".join(["GET", PATH, "", "".join(f"{n}:{v}\n" for n, v in canon), signed, "UNSIGNED-PAYLOAD"])
scope = f"{stamp}/us-west-1/s3/aws4_request"
to_sign = "\n".join(["AWS4-HMAC-SHA256", date, scope, hashlib.sha256(request.encode()).hexdigest()])
k = ("AWS4" + SECRET).encode()
for part in (stamp, "us-west-1", "s3", "aws4_request"):
    k = hmac.new(k, part.encode(), hashlib.sha256).digest()
sig = hmac.new(k, to_sign.encode(), hashlib.sha256).hexdigest()
out = "".join(f"{n}: {v}\r\n" for n, v in headers)
out += f"Authorization: AWS4-HMAC-SHA256 Credential={KEY}/{scope}, SignedHeaders={signed}, Signature={sig}\r\n"
sys.stdout.write(out)
